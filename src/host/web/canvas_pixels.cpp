#include "host/web/canvas_pixels.h"

#include <algorithm>

namespace host::web {

void toCanvasPixels(const IndexedImage& screen, std::vector<std::uint8_t>& rgba) {
  rgba.assign(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight * 4, 0);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  const int width = std::min(screen.width, kCanvasWidth);
  const int height = std::min(screen.height, kCanvasHeight);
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

}  // namespace host::web
