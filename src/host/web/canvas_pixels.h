#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/shared/screen_image.h"
#include "platform/vga.h"

namespace host::web {

inline constexpr int kCanvasWidth = 640;
inline constexpr int kCanvasHeight = 480;

// The screen as the canvas holds it: 640 x 480 pixels of red, green, blue and alpha, each
// pixel the colour its index shows. A screen of fewer rows (the 400 of the text screen) sits
// in the middle, black above and below.
void toCanvasPixels(const IndexedImage& screen, std::vector<std::uint8_t>& rgba);

// What the display shows now, the same way: straight from the planes in the graphics mode.
void toCanvasPixels(const platform::Vga& vga, std::vector<std::uint8_t>& rgba);

// A box of the canvas's pixels.
struct CanvasBox {
  int left = 0, top = 0, width = kCanvasWidth, height = kCanvasHeight;
  friend bool operator==(const CanvasBox&, const CanvasBox&) = default;
};

// The canvas's pixels kept up with the screen, some sixty times a second: in the graphics mode
// only the box that the drawing noted since the last update is converted, and only that much
// need be drawn; a new mode or palette converts everything.
class CanvasImage {
 public:
  // Brings the pixels up to the screen. Gives the box that may have changed, or nothing when
  // nothing did. Takes the box the drawing noted (platform::Vga::takeDrawn).
  std::optional<CanvasBox> update(platform::Vga& vga);
  // The next update converts everything, and gives the whole canvas.
  void forget() { mode_.reset(); }

  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  std::vector<std::uint8_t> rgba_;
  std::vector<std::uint8_t> whole_;  // the last whole conversion, for the screens not drawn in
  std::optional<std::uint8_t> mode_;
  std::array<Rgb8, 16> palette_{};
};

}  // namespace host::web
