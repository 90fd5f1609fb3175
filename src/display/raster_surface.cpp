/*
 * Holds the shared display state and limits colour arguments to the current mode's attributes.
 */
#include "display/raster_surface.h"

namespace display {

DisplayState state;

ColorIndex colorFromArgument(std::int16_t color) {
  if (color == -1) return state.foregroundColor;
  // In screen 12, -2 becomes 254, then 15.
  const int low = color & 0xFF;
  const int highest = state.mode->highestAttribute;
  return static_cast<ColorIndex>(low > highest ? highest : low);
}

void selectDrawColor(std::int16_t color) {
  state.drawColor = colorFromArgument(color);
}

}  // namespace display
