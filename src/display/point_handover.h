#pragma once
#include <cstdint>

#include "display/display_state.h"
#include "display/raster_surface.h"
#include "errors/run_time_errors.h"
#include "numeric/rounding.h"
#include "numeric/single.h"

namespace display {

// Hand a point to the next drawing operation: absolute, as two reals not yet converted.
// Both also clear the circle's pending options.
void setFirstPoint(numeric::Single x, numeric::Single y);
void setSecondPoint(numeric::Single x, numeric::Single y);

// The variants: a point relative to the GraphicsCursor, or two ready 16-bit integers.
void setFirstPointRelative(numeric::Single dx, numeric::Single dy);
void setFirstPointIntegers(std::int16_t x, std::int16_t y);
void setSecondPointIntegers(std::int16_t x, std::int16_t y);

// Forget the circle's pending options (also at the end of every drawCircle).
void clearCircleOptions();

struct ResolvedPoint {
  std::int16_t x, y;
  bool inside;  // within the Viewport
};

// The coordinate conversion alone: a Single to the 16-bit pixel coordinate.
inline std::int16_t pixelCoordinate(numeric::Single value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(numeric::roundSingleToInt32(value)));
}

namespace detail {
inline ResolvedPoint resolve(PendingPoint& point) {
  noteDisplayUsed();
  // The point is kept at hand: read back from the cursor just stored, it would wait for the
  // store.
  GraphicsCursor at = state.graphicsCursor;
  if (point.flags != 0) {
    std::int16_t x = point.flags & PendingPoint::kXReal ? pixelCoordinate(point.realX) : point.x;
    std::int16_t y = point.flags & PendingPoint::kYReal ? pixelCoordinate(point.realY) : point.y;
    if (point.flags & PendingPoint::kRelative) {
      x = static_cast<std::int16_t>(x + at.x);
      y = static_cast<std::int16_t>(y + at.y);
    } else {
      x = static_cast<std::int16_t>(x + state.viewport.xOrigin);
      y = static_cast<std::int16_t>(y + state.viewport.yOrigin);
    }
    at = GraphicsCursor{x, y};
    state.graphicsCursor = at;
    point.flags = 0;
  }
  if (!state.mode->graphics) errors::raiseRunTimeError(errors::kIllegalFunctionCall);
  const Viewport& v = state.viewport;
  return {at.x, at.y, v.xMin <= at.x && at.x <= v.xMax && v.yMin <= at.y && at.y <= v.yMax};
}
}  // namespace detail

// Called by a drawing operation at its start: converts the pending point (reals to the nearest
// integer, ties to even, through 32 bits, keeping the low 16 bits), moves the GraphicsCursor
// there and tells whether it lies inside the Viewport. Error 5 on the text screen. Inline:
// a drawing operation's result of three fields would otherwise be put together in memory.
inline ResolvedPoint resolveFirstPoint() {
  return detail::resolve(state.firstPoint);
}
inline ResolvedPoint resolveSecondPoint() {
  return detail::resolve(state.secondPoint);
}

// For an operation that has found for itself where the pending points resolve, and that they
// do without fail: both taken as resolved, the GraphicsCursor left at `cursor`, as the last of
// them leaves it.
inline void takeResolvedPoints(GraphicsCursor cursor) {
  noteDisplayUsed();
  state.firstPoint.flags = 0;
  state.secondPoint.flags = 0;
  state.graphicsCursor = cursor;
}

}  // namespace display
