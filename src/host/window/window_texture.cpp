#include "host/window/window_texture.h"

#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/shared/screen_image.h"

namespace host {
namespace {

using platform::Vga;

constexpr int kPictureWidth = Vga::kBytesPerPlaneRow * 8;

Texel texelOf(const Rgb8& c) {
  return static_cast<Texel>(c.red) << 16 | static_cast<Texel>(c.green) << 8 | c.blue;
}

// Each pixel as a square of texels at any scale: the first row of the squares, then copies of
// it.
void convertRowsAnyScale(const Vga& vga, const TexelPalette& palette, Texel* texels, int pitch,
                         int scale, const PictureRect& part) {
  const int firstColumn = part.x / 8, columns = part.width / 8;
  const std::size_t rowBytes = sizeof(Texel) * static_cast<std::size_t>(part.width) * scale;
  for (int y = part.y; y < part.y + part.height; ++y) {
    Texel* const row = texels + static_cast<std::ptrdiff_t>(y) * scale * pitch + part.x * scale;
    Texel* out = row;
    const int rowStart = y * Vga::kBytesPerPlaneRow + firstColumn;
    for (int column = 0; column < columns; ++column) {
      const std::uint64_t attributes = platform::attributesAt(vga.planes, rowStart + column);
      for (int pixel = 0; pixel < 8; ++pixel) {
        const Texel texel = palette[(attributes >> (8 * pixel)) & 0x0F];
        for (int copy = 0; copy < scale; ++copy) *out++ = texel;
      }
    }
    for (int copy = 1; copy < scale; ++copy) std::memcpy(row + copy * pitch, row, rowBytes);
  }
}

// Copy a block of texels (a multiple of four) to where it belongs. Where that is aligned the
// stores bypass the cache: the window's pixels are read next by the display server, not by
// this program, and an ordinary store would first fetch every line it overwrites.
template <int kCount>
void putTexels(Texel* out, const Texel* block, bool streaming) {
  static_assert(kCount % 4 == 0);
#if defined(__SSE2__)
  if (streaming) {
    for (int i = 0; i < kCount; i += 4) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(block + i)));
    }
    return;
  }
#else
  (void)streaming;
#endif
  std::memcpy(out, block, sizeof(Texel) * kCount);
}

// A common scale as a constant: each plane byte becomes a block of texels on each of its rows,
// written once, without reading any of them back.
template <int kScale>
void convertRows(const Vga& vga, const TexelPalette& palette, Texel* texels, int pitch,
                 const PictureRect& part) {
  constexpr int kBlock = 8 * kScale;
  const int firstColumn = part.x / 8, columns = part.width / 8;
  for (int y = part.y; y < part.y + part.height; ++y) {
    Texel* const row = texels + static_cast<std::ptrdiff_t>(y) * kScale * pitch + part.x * kScale;
    bool aligned = true;
    for (int copy = 0; copy < kScale; ++copy) {
      aligned = aligned && reinterpret_cast<std::uintptr_t>(row + copy * pitch) % 16 == 0;
    }
    const int rowStart = y * Vga::kBytesPerPlaneRow + firstColumn;
    for (int column = 0; column < columns; ++column) {
      alignas(16) Texel block[kBlock];
      const std::uint64_t attributes = platform::attributesAt(vga.planes, rowStart + column);
      for (int pixel = 0; pixel < 8; ++pixel) {
        const Texel texel = palette[(attributes >> (8 * pixel)) & 0x0F];
        for (int copy = 0; copy < kScale; ++copy) block[pixel * kScale + copy] = texel;
      }
      for (int copy = 0; copy < kScale; ++copy) {
        putTexels<kBlock>(row + copy * pitch + column * kBlock, block, aligned);
      }
    }
  }
#if defined(__SSE2__)
  // The stores that bypassed the cache are done before the server is told to read them.
  _mm_sfence();
#endif
}

// The first texel at or past source position `position` of `sourceSize` stretched to `size`:
// texel t shows position t * sourceSize / size.
int firstTexelShowing(int position, int sourceSize, int size) {
  return static_cast<int>((static_cast<long long>(position) * size + sourceSize - 1) / sourceSize);
}

// Nearest-neighbour stretching of rows of attributes that `fillRow(sourceRow, attributes)`
// gives, writing the texels of `out`. A texel row that shows the same source row as the one
// above it is a copy of it.
template <typename FillRow>
void stretchRows(const TexelPalette& palette, Texel* texels, int pitch, int sourceWidth,
                 int sourceHeight, int width, int height, const PictureRect& out, FillRow fillRow) {
  std::vector<int> sourceColumn(static_cast<std::size_t>(out.width));
  for (int x = 0; x < out.width; ++x) {
    sourceColumn[x] = static_cast<int>(static_cast<long long>(out.x + x) * sourceWidth / width);
  }
  std::vector<std::uint8_t> attributes(static_cast<std::size_t>(sourceWidth));
  const Texel* previous = nullptr;
  int previousSourceRow = -1;
  for (int y = out.y; y < out.y + out.height; ++y) {
    const int sourceRow = static_cast<int>(static_cast<long long>(y) * sourceHeight / height);
    Texel* const row = texels + static_cast<std::ptrdiff_t>(y) * pitch + out.x;
    if (previous != nullptr && sourceRow == previousSourceRow) {
      std::memcpy(row, previous, sizeof(Texel) * static_cast<std::size_t>(out.width));
      continue;
    }
    fillRow(sourceRow, attributes.data());
    for (int x = 0; x < out.width; ++x) row[x] = palette[attributes[sourceColumn[x]] & 0x0F];
    previous = row;
    previousSourceRow = sourceRow;
  }
}

}  // namespace

TexelPalette texelPalette(const Vga& vga) {
  const std::array<Rgb8, 16> colours = shownPalette(vga);
  TexelPalette palette{};
  for (int i = 0; i < 16; ++i) palette[i] = texelOf(colours[i]);
  return palette;
}

void convertPlanarPart(const Vga& vga, const TexelPalette& palette, Texel* texels, int pitch,
                       int scale, const PictureRect& part) {
  switch (scale) {
    case 1:
      return convertRows<1>(vga, palette, texels, pitch, part);
    case 2:
      return convertRows<2>(vga, palette, texels, pitch, part);
    case 3:
      return convertRows<3>(vga, palette, texels, pitch, part);
    case 4:
      return convertRows<4>(vga, palette, texels, pitch, part);
    default:
      return convertRowsAnyScale(vga, palette, texels, pitch, scale, part);
  }
}

void convertPlanarPicture(const Vga& vga, const TexelPalette& palette, Texel* texels, int pitch,
                          int scale) {
  convertPlanarPart(vga, palette, texels, pitch, scale,
                    PictureRect{0, 0, kPictureWidth, Vga::kGraphicsRows});
}

PictureRect stretchedRect(const PictureRect& part, int sourceWidth, int sourceHeight, int width,
                          int height) {
  const int left = firstTexelShowing(part.x, sourceWidth, width);
  const int top = firstTexelShowing(part.y, sourceHeight, height);
  const int right = firstTexelShowing(part.x + part.width, sourceWidth, width);
  const int bottom = firstTexelShowing(part.y + part.height, sourceHeight, height);
  return PictureRect{left, top, right - left, bottom - top};
}

void stretchPlanarPart(const Vga& vga, const TexelPalette& palette, Texel* texels, int pitch,
                       int width, int height, const PictureRect& part) {
  const PictureRect out = stretchedRect(part, kPictureWidth, Vga::kGraphicsRows, width, height);
  stretchRows(palette, texels, pitch, kPictureWidth, Vga::kGraphicsRows, width, height, out,
              [&vga](int sourceRow, std::uint8_t* attributes) {
                for (int column = 0; column < Vga::kBytesPerPlaneRow; ++column) {
                  const std::uint64_t eight = platform::attributesAt(
                      vga.planes, sourceRow * Vga::kBytesPerPlaneRow + column);
                  for (int pixel = 0; pixel < 8; ++pixel) {
                    attributes[8 * column + pixel] =
                        static_cast<std::uint8_t>(eight >> (8 * pixel));
                  }
                }
              });
}

void convertTextScreen(const Vga& vga, const TexelPalette& palette, Texel* texels, int pitch,
                       int width, int height) {
  const IndexedImage image = captureScreen(vga);
  stretchRows(palette, texels, pitch, image.width, image.height, width, height,
              PictureRect{0, 0, width, height}, [&image](int sourceRow, std::uint8_t* attributes) {
                std::memcpy(attributes,
                            &image.pixels[static_cast<std::size_t>(sourceRow) * image.width],
                            static_cast<std::size_t>(image.width));
              });
}

}  // namespace host
