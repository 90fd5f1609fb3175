#pragma once
#include <cstdint>

#include "display/display_state.h"
#include "platform/pc.h"

namespace display {

// -1 selects the foregroundColor; any other value is taken by its low 8 bits, and a result
// above the mode's highest attribute (15) is replaced by it.
ColorIndex colorFromArgument(std::int16_t color);

// Select the colour of every following pixel write.
void selectDrawColor(std::int16_t color);

// Pixel access; the caller has clipped (x, y) against the Viewport, and notes the box it draws
// in (platform::Vga::noteDrawn) itself, once for a whole figure.
inline void writePixel(int x, int y) {
  platform::setPixelOf(platform::pc.vga.planes, x, y, state.drawColor);
}

inline ColorIndex readPixel(int x, int y) {
  return platform::pixelOf(platform::pc.vga.planes, x, y);
}

// Queries for the drawing operations.
inline const Viewport& viewport() {
  return state.viewport;
}
inline GraphicsCursor graphicsCursor() {
  return state.graphicsCursor;
}
inline const ScreenModeDescriptor& currentMode() {
  return *state.mode;
}

// Mark the display as used since start-up: the ending then restores it.
inline void noteDisplayUsed() {
  state.used = true;
}

}  // namespace display
