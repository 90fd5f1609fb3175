#pragma once
#include <algorithm>

#include "display/raster_surface.h"

namespace drawing {

// The pixels a drawing operation may touch: the Viewport, and never more than the surface.
struct ClipBox {
  int xMin, xMax, yMin, yMax;

  bool contains(int x, int y) const { return xMin <= x && x <= xMax && yMin <= y && y <= yMax; }
};

inline ClipBox viewportClip() {
  const display::Viewport& v = display::viewport();
  const display::ScreenModeDescriptor& mode = display::currentMode();
  return ClipBox{std::max<int>(v.xMin, 0), std::min<int>(v.xMax, mode.pixelWidth - 1),
                 std::max<int>(v.yMin, 0), std::min<int>(v.yMax, mode.pixelHeight - 1)};
}

}  // namespace drawing
