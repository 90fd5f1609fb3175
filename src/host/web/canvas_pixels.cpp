/*
 * Turns the emulated display into the canvas's RGBA bytes and works out which box of them needs
 * drawing again. CanvasImage::update converts just the noted box while the graphics mode and
 * palette stay the same; otherwise it converts the full screen into a second buffer and compares.
 * Graphics screens come straight from the planes, other modes through a captured indexed image.
 */
#include "host/web/canvas_pixels.h"

#include <algorithm>
#include <cstring>

namespace host::web {
namespace {

constexpr std::uint8_t kGraphicsMode = 0x12;

using Colours = std::array<std::uint8_t[4], 16>;

// Lays each colour out in the canvas's byte order, opaque, so that convertPlanes can copy a pixel
// as four bytes.
Colours coloursOf(const std::array<Rgb8, 16>& palette) {
  Colours colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i][0] = palette[i].red;
    colours[i][1] = palette[i].green;
    colours[i][2] = palette[i].blue;
    colours[i][3] = 255;
  }
  return colours;
}

bool samePalette(const std::array<Rgb8, 16>& a, const std::array<Rgb8, 16>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
  }
  return true;
}

// The graphics mode's rows top to bottom, byte columns first to last (8 pixels each), from
// the planes into the canvas's pixels.
void convertPlanes(const platform::Vga& vga, const Colours& colours, int top, int bottom,
                   int firstColumn, int lastColumn, std::uint8_t* rgba) {
  using platform::Vga;
  for (int y = top; y <= bottom; ++y) {
    // Four bytes a pixel, eight pixels a column: row 1 from column 2 starts at (640 + 16) * 4 =
    // 2624.
    std::uint8_t* out = rgba + (static_cast<std::size_t>(y) * kCanvasWidth + 8 * firstColumn) * 4;
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const std::uint64_t eight =
          platform::attributesAt(vga.planes, y * Vga::kBytesPerPlaneRow + column);
      for (int pixel = 0; pixel < 8; ++pixel, out += 4) {
        // Each byte of the group holds one pixel's colour index, the leftmost in the lowest byte.
        std::memcpy(out, colours[(eight >> (8 * pixel)) & 0x0F], 4);
      }
    }
  }
}

}  // namespace

void toCanvasPixels(const IndexedImage& screen, std::vector<std::uint8_t>& rgba) {
  rgba.assign(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight * 4, 0);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  const int width = std::min(screen.width, kCanvasWidth);
  const int height = std::min(screen.height, kCanvasHeight);
  // A 400-row screen starts at row (480 - 400) / 2 = 40; the rows around it keep the black filled
  // in above.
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
  if (vga.biosMode != kGraphicsMode) {
    toCanvasPixels(captureScreen(vga), rgba);
    return;
  }
  // Old contents need no clearing, as the conversion overwrites them.
  rgba.resize(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight * 4);
  convertPlanes(vga, coloursOf(shownPalette(vga)), 0, kCanvasHeight - 1, 0,
                platform::Vga::kBytesPerPlaneRow - 1, rgba.data());
}

std::optional<CanvasBox> CanvasImage::update(platform::Vga& vga) {
  // Taken before the choice of path, so that a whole conversion uses up the noted box too.
  const platform::PixelBox drawn = vga.takeDrawn();
  const std::array<Rgb8, 16> palette = shownPalette(vga);
  const bool graphics = vga.biosMode == kGraphicsMode;
  // Converting a box alone is right only if the rest of rgba_ already shows this mode in these
  // colours. After forget() mode_ is empty and the test fails.
  if (graphics && mode_ == kGraphicsMode && samePalette(palette, palette_)) {
    // The box as far as the screen reaches, widened to whole bytes of the planes.
    const int top = std::max(drawn.top, 0), bottom = std::min(drawn.bottom, kCanvasHeight - 1);
    // Pixels 13 to 18 fall in columns 13 / 8 = 1 to 18 / 8 = 2, giving a box with left 8 and width
    // 16.
    const int first = std::max(drawn.left, 0) / 8;
    const int last = std::min(drawn.right, kCanvasWidth - 1) / 8;
    if (drawn.empty() || top > bottom || first > last) return std::nullopt;
    convertPlanes(vga, coloursOf(palette), top, bottom, first, last, rgba_.data());
    return CanvasBox{8 * first, top, 8 * (last - first + 1), bottom - top + 1};
  }
  // Another mode or palette, or the text screen, which the drawing notes nothing of: all of
  // it, drawn only when it differs from what the canvas shows.
  toCanvasPixels(vga, whole_);
  // With no mode remembered, equal pixels don't count as the same, so forget() forces a full
  // redraw.
  const bool same = mode_.has_value() && whole_ == rgba_;
  // Swapping keeps both buffers' storage for reuse; whole_ is overwritten at the next whole
  // conversion.
  rgba_.swap(whole_);
  mode_ = vga.biosMode;
  palette_ = palette;
  if (same) return std::nullopt;
  return CanvasBox{};
}

}  // namespace host::web
