/*
 * Fills a 640 x 480 RGBA buffer from the 16-colour screen. In BIOS mode 12h the pixels come
 * directly from the planes; any other mode is captured as an indexed image first, then clipped and
 * centred.
 */
#include "host/web/canvas_pixels.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace host::web {

void toCanvasPixels(const IndexedImage& screen, std::vector<std::uint8_t>& rgba) {
  rgba.assign(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight * 4, 0);
  // Alpha is set for the whole canvas, so the rows left uncovered are opaque black and the loop
  // below writes colours only.
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  const int width = std::min(screen.width, kCanvasWidth);
  const int height = std::min(screen.height, kCanvasHeight);
  // For 400 rows this is 40, so the picture fills rows 40 to 439.
  const int top = (kCanvasHeight - height) / 2;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = &screen.pixels[static_cast<std::size_t>(y) * screen.width];
    std::uint8_t* out = &rgba[(static_cast<std::size_t>(top + y) * kCanvasWidth) * 4];
    for (int x = 0; x < width; ++x, out += 4) {
      const Rgb8 colour = screen.palette[in[x] & 0x0F];
      out[0] = colour.red;
      out[1] = colour.green;
      out[2] = colour.blue;
    }
  }
}

void toCanvasPixels(const platform::Vga& vga, std::vector<std::uint8_t>& rgba) {
  using platform::Vga;
  if (vga.biosMode != 0x12) {
    toCanvasPixels(captureScreen(vga), rgba);
    return;
  }
  std::array<std::uint8_t[4], 16> colours{};
  const std::array<Rgb8, 16> palette = shownPalette(vga);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i][0] = palette[i].red;
    colours[i][1] = palette[i].green;
    colours[i][2] = palette[i].blue;
    colours[i][3] = 255;
  }
  // Nothing is cleared here: the loop must cover the buffer exactly, which needs kPlaneBytes * 8
  // to equal 640 * 480.
  rgba.resize(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight * 4);
  std::uint8_t* out = rgba.data();
  for (int offset = 0; offset < Vga::kPlaneBytes; ++offset) {
    const std::uint64_t eight = platform::attributesAt(vga.planes, offset);
    for (int pixel = 0; pixel < 8; ++pixel, out += 4) {
      // Each byte of the group holds one pixel, the leftmost lowest: if it ends in 0x0205, colour
      // 5 is drawn first, then 2.
      std::memcpy(out, colours[(eight >> (8 * pixel)) & 0x0F], 4);
    }
  }
}

}  // namespace host::web
