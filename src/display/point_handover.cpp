#include "display/point_handover.h"

#include "display/raster_surface.h"
#include "drawing/circle.h"
#include "numeric/rounding.h"
#include "runtime/run_time_errors.h"

namespace display {
namespace {

void setReal(PendingPoint& point, numeric::Single x, numeric::Single y, std::uint8_t extra) {
  point.flags = PendingPoint::kXReal | PendingPoint::kYReal | extra;
  point.realX = x;
  point.realY = y;
  drawing::clearCircleOptions();
}

void setIntegers(PendingPoint& point, std::int16_t x, std::int16_t y) {
  point.flags = PendingPoint::kXReady | PendingPoint::kYReady;
  point.x = x;
  point.y = y;
  drawing::clearCircleOptions();
}

ResolvedPoint resolve(PendingPoint& point) {
  noteDisplayUsed();
  GraphicsCursor& cursor = state.graphicsCursor;
  if (point.flags != 0) {
    std::int16_t x = point.flags & PendingPoint::kXReal ? pixelCoordinate(point.realX) : point.x;
    std::int16_t y = point.flags & PendingPoint::kYReal ? pixelCoordinate(point.realY) : point.y;
    if (point.flags & PendingPoint::kRelative) {
      x = static_cast<std::int16_t>(x + cursor.x);
      y = static_cast<std::int16_t>(y + cursor.y);
    } else {
      x = static_cast<std::int16_t>(x + state.viewport.xOrigin);
      y = static_cast<std::int16_t>(y + state.viewport.yOrigin);
    }
    cursor = GraphicsCursor{x, y};
    point.flags = 0;
  }
  if (!state.mode->graphics) runtime::raiseRunTimeError(runtime::kIllegalFunctionCall);
  const Viewport& v = state.viewport;
  return {cursor.x, cursor.y,
          v.xMin <= cursor.x && cursor.x <= v.xMax && v.yMin <= cursor.y && cursor.y <= v.yMax};
}

}  // namespace

std::int16_t pixelCoordinate(numeric::Single value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(numeric::roundSingleToInt32(value)));
}

void setFirstPoint(numeric::Single x, numeric::Single y) {
  setReal(state.firstPoint, x, y, 0);
}
void setSecondPoint(numeric::Single x, numeric::Single y) {
  setReal(state.secondPoint, x, y, 0);
}
void setFirstPointRelative(numeric::Single dx, numeric::Single dy) {
  setReal(state.firstPoint, dx, dy, PendingPoint::kRelative);
}
void setFirstPointIntegers(std::int16_t x, std::int16_t y) {
  setIntegers(state.firstPoint, x, y);
}
void setSecondPointIntegers(std::int16_t x, std::int16_t y) {
  setIntegers(state.secondPoint, x, y);
}

ResolvedPoint resolveFirstPoint() {
  return resolve(state.firstPoint);
}
ResolvedPoint resolveSecondPoint() {
  return resolve(state.secondPoint);
}

}  // namespace display
