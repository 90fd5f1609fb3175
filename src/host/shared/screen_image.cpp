/*
 * Converts the emulated display into one palette index per pixel plus 16 colours. Graphics mode
 * unpacks the planes eight pixels at a time; any other mode is drawn as text from the cells and
 * the font. The palette is read at the moment of capture.
 */
#include "host/shared/screen_image.h"

#include "platform/font.h"

namespace host {
namespace {

// A 6-bit DAC value as an 8-bit one.
std::uint8_t eightBit(std::uint8_t sixBit) {
  // Adding 31, just under half of 63, rounds to the nearest: 32 gives 8191 / 63 = 130, where plain
  // division would give 129; 63 gives exactly 255.
  return static_cast<std::uint8_t>((sixBit * 255 + 31) / 63);
}

}  // namespace

std::array<Rgb8, 16> shownPalette(const platform::Vga& vga) {
  std::array<Rgb8, 16> palette{};
  for (int i = 0; i < 16; ++i) {
    const platform::Rgb6 c = vga.palette[vga.attributeMap[i] & 0x0F];
    palette[i] = Rgb8{eightBit(c.red), eightBit(c.green), eightBit(c.blue)};
  }
  return palette;
}

IndexedImage captureScreen(const platform::Vga& vga) {
  using platform::Vga;
  IndexedImage image;
  image.palette = shownPalette(vga);
  if (vga.biosMode == 0x12) {
    image.width = 640;
    image.height = Vga::kGraphicsRows;
    image.pixels.resize(image.width * image.height);
    for (int y = 0; y < image.height; ++y) {
      for (int byte = 0; byte < Vga::kBytesPerPlaneRow; ++byte) {
        const std::uint64_t eight =
            platform::attributesAt(vga.planes, y * Vga::kBytesPerPlaneRow + byte);
        // Each plane byte covers eight pixels: byte 3 of row 2 starts at 2 * 640 + 24 = 1304.
        std::uint8_t* out = &image.pixels[y * image.width + byte * 8];
        for (int pixel = 0; pixel < 8; ++pixel) {
          // The lowest byte of the eight is the leftmost pixel.
          out[pixel] = static_cast<std::uint8_t>(eight >> (8 * pixel));
        }
      }
    }
    return image;
  }
  // The text screen: 8 x 16 cells, foreground in the low nibble of the attribute, background
  // in bits 4 to 6.
  image.width = Vga::kTextColumns * 8;
  image.height = Vga::kTextRows * 16;
  image.pixels.resize(image.width * image.height);
  for (int row = 0; row < Vga::kTextRows; ++row) {
    for (int column = 0; column < Vga::kTextColumns; ++column) {
      const Vga::TextCell cell = vga.textCells[row * Vga::kTextColumns + column];
      const std::uint8_t fg = cell.attribute & 0x0F;
      // Attribute 0x9E gives foreground 14 and background 1; its top bit is dropped.
      const std::uint8_t bg = (cell.attribute >> 4) & 0x07;
      for (int line = 0; line < 16; ++line) {
        const std::uint8_t bits = platform::kFont8x16[cell.character][line];
        std::uint8_t* out = &image.pixels[(row * 16 + line) * image.width + column * 8];
        // Bit 7 of a font row is the leftmost pixel, hence the reversed shift.
        for (int bit = 0; bit < 8; ++bit) out[bit] = (bits >> (7 - bit)) & 1 ? fg : bg;
      }
    }
  }
  return image;
}

}  // namespace host
