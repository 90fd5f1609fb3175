/*
 * Turns the VGA's state into texels in a buffer the caller supplies, by one of two paths. The
 * graphics path reads the planes directly, eight pixels at a time through a table built at compile
 * time, with a palette the caller has made beforehand by texelPalette. The text path takes a
 * finished indexed image from captureScreen and uses that image's own palette. Nothing is kept
 * between calls, so a palette made before the VGA's colours change gives the old colours.
 */
#include "host/window_texture.h"

#include <cstring>

#include "host/screen_image.h"

namespace host {
namespace {

// For a plane byte, its eight bits spread to the low bit of eight bytes, the leftmost pixel
// (bit 7) in the lowest byte: OR-ing the four planes' spreads shifted by the plane number gives
// eight attributes at once.
constexpr std::array<std::uint64_t, 256> makeSpreadTable() {
  std::array<std::uint64_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    std::uint64_t spread = 0;
    for (int pixel = 0; pixel < 8; ++pixel) {
      // Byte 0x81 has its leftmost and rightmost pixels set, so it gives 0x0100000000000001.
      if ((byte >> (7 - pixel)) & 1) spread |= std::uint64_t{1} << (8 * pixel);
    }
    table[byte] = spread;
  }
  return table;
}

constexpr std::array<std::uint64_t, 256> kSpread = makeSpreadTable();

Texel texelOf(const Rgb8& c) {
  return static_cast<Texel>(c.red) << 16 | static_cast<Texel>(c.green) << 8 | c.blue;
}

}  // namespace

TexelPalette texelPalette(const platform::Vga& vga) {
  TexelPalette palette{};
  for (int i = 0; i < 16; ++i) {
    const platform::Rgb6 c = vga.palette[vga.attributeMap[i] & 0x0F];
    palette[i] = texelOf(Rgb8{eightBit(c.red), eightBit(c.green), eightBit(c.blue)});
  }
  return palette;
}

namespace {

// Scale as a constant where it is common, so that the inner loop unrolls.
template <int kScale>
void convertRows(const platform::Vga& vga, const TexelPalette& palette, Texel* texels, int pitch,
                 int scale) {
  using platform::Vga;
  // kScale 0 stands for any other scale and leaves the run-time value in force.
  if constexpr (kScale > 0) scale = kScale;
  const std::uint8_t* plane0 = vga.planes[0].data();
  const std::uint8_t* plane1 = vga.planes[1].data();
  const std::uint8_t* plane2 = vga.planes[2].data();
  const std::uint8_t* plane3 = vga.planes[3].data();
  const std::size_t rowBytes = sizeof(Texel) * 640 * static_cast<std::size_t>(scale);
  for (int y = 0; y < Vga::kGraphicsRows; ++y) {
    Texel* const row = texels + static_cast<std::ptrdiff_t>(y) * scale * pitch;
    Texel* out = row;
    const int rowStart = y * Vga::kBytesPerPlaneRow;
    for (int column = 0; column < Vga::kBytesPerPlaneRow; ++column) {
      const int offset = rowStart + column;
      // Each spread byte is 0 or 1, so a shift of at most 3 stays inside its own byte. A pixel set
      // in planes 0 and 2 only gets 1 | 4 = attribute 5.
      const std::uint64_t attributes = kSpread[plane0[offset]] | kSpread[plane1[offset]] << 1 |
                                       kSpread[plane2[offset]] << 2 | kSpread[plane3[offset]] << 3;
      for (int pixel = 0; pixel < 8; ++pixel) {
        const Texel texel = palette[(attributes >> (8 * pixel)) & 0x0F];
        for (int copy = 0; copy < scale; ++copy) *out++ = texel;
      }
    }
    // The row just written is read back to fill the scale - 1 rows below it. The pitch steps in
    // texels but memcpy counts bytes, and texels beyond the picture's width stay untouched.
    for (int copy = 1; copy < scale; ++copy) std::memcpy(row + copy * pitch, row, rowBytes);
  }
}

}  // namespace

void convertPlanarPicture(const platform::Vga& vga, const TexelPalette& palette, Texel* texels,
                          int pitch, int scale) {
  switch (scale) {
    case 1:
      return convertRows<1>(vga, palette, texels, pitch, 1);
    case 2:
      return convertRows<2>(vga, palette, texels, pitch, 2);
    case 3:
      return convertRows<3>(vga, palette, texels, pitch, 3);
    default:
      return convertRows<0>(vga, palette, texels, pitch, scale);
  }
}

void convertTextScreen(const platform::Vga& vga, Texel* texels, int pitch) {
  const IndexedImage image = captureScreen(vga);
  TexelPalette palette{};
  for (int i = 0; i < 16; ++i) palette[i] = texelOf(image.palette[i]);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(y) * image.width];
    Texel* out = texels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < image.width; ++x) out[x] = palette[in[x]];
  }
}

}  // namespace host
