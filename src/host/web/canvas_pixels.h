#pragma once
#include <cstdint>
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

// What the display shows now, the same way: straight from the planes in the graphics mode,
// which the page draws some sixty times a second.
void toCanvasPixels(const platform::Vga& vga, std::vector<std::uint8_t>& rgba);

}  // namespace host::web
