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

// Pixel access; the caller has clipped (x, y) against the Viewport.
inline void writePixel(int x, int y) {
  const int offset = y * platform::Vga::kBytesPerPlaneRow + (x >> 3);
  const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
  const ColorIndex c = state.drawColor;
  for (int plane = 0; plane < 4; ++plane) {
    std::uint8_t& b = platform::pc.vga.planes[plane][offset];
    b = (c >> plane) & 1 ? static_cast<std::uint8_t>(b | mask)
                         : static_cast<std::uint8_t>(b & ~mask);
  }
}

inline ColorIndex readPixel(int x, int y) {
  const int offset = y * platform::Vga::kBytesPerPlaneRow + (x >> 3);
  const int shift = 7 - (x & 7);
  ColorIndex c = 0;
  for (int plane = 3; plane >= 0; --plane) {
    c = static_cast<ColorIndex>((c << 1) | ((platform::pc.vga.planes[plane][offset] >> shift) & 1));
  }
  return c;
}

// Queries for the drawing operations.
inline const Viewport& viewport() {
  return state.viewport;
}
inline GraphicsCursor graphicsCursor() {
  return state.graphicsCursor;
}
inline ColorIndex foregroundColor() {
  return state.foregroundColor;
}
inline const ScreenModeDescriptor& currentMode() {
  return *state.mode;
}
inline bool inGraphicsMode() {
  return state.mode->graphics;
}

// Mark the display as used since start-up: the ending then restores it.
inline void noteDisplayUsed() {
  state.used = true;
}

}  // namespace display
