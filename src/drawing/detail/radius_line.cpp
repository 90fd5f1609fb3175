#include "drawing/detail/radius_line.h"

#include <cstdlib>
#include <utility>

#include "display/raster_surface.h"

namespace drawing {
namespace {

void plot(int x, int y, const ClipBox& clip) {
  if (clip.contains(x, y)) display::writePixel(x, y);
}

// Steps one pixel along the major axis from (major0, minor0) to major1; the error decides
// when the minor coordinate also moves one pixel towards the other end.
template <class Plot>
void walk(int major0, int minor0, int major1, int minor1, Plot&& plotAt) {
  const int majorExtent = major1 - major0;
  const int minorExtent = std::abs(minor1 - minor0);
  const int minorStep = minor1 >= minor0 ? 1 : -1;
  int error = 4 * minorExtent - majorExtent;
  int minor = minor0;
  for (int major = major0; major <= major1; ++major) {
    plotAt(major, minor);
    if (error < 0) {
      error += 4 * minorExtent;
    } else {
      error += 4 * (minorExtent - majorExtent);
      minor += minorStep;
    }
  }
}

}  // namespace

void drawRadiusLine(int x0, int y0, int x1, int y1, const ClipBox& clip) {
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int dx = x1 - x0;
  const int dy = std::abs(y1 - y0);
  if (dx == 0) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) plot(x0, y, clip);
  } else if (dy < dx) {
    walk(x0, y0, x1, y1, [&](int x, int y) { plot(x, y, clip); });
  } else {
    // Steeper than the diagonal: y leads, so the ends are taken top first.
    if (y1 < y0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    walk(y0, x0, y1, x1, [&](int y, int x) { plot(x, y, clip); });
  }
}

}  // namespace drawing
