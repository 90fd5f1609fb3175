/*
 * Stores points in the shared display state unconverted; resolveFirstPoint or resolveSecondPoint
 * later converts them and zeroes the flags, so a point is used once.
 */
#include "display/point_handover.h"

namespace display {
namespace {

void setReal(PendingPoint& point, numeric::Single x, numeric::Single y, std::uint8_t extra) {
  // Assigned, not or-ed in, so a kRelative left by an unused point cannot shift the new one.
  point.flags = PendingPoint::kXReal | PendingPoint::kYReal | extra;
  point.realX = x;
  point.realY = y;
  clearCircleOptions();
}

void setIntegers(PendingPoint& point, std::int16_t x, std::int16_t y) {
  // Without the real flags, resolve skips the rounding but still adds the Viewport origin.
  point.flags = PendingPoint::kXReady | PendingPoint::kYReady;
  point.x = x;
  point.y = y;
  clearCircleOptions();
}

}  // namespace

void clearCircleOptions() {
  state.circleOptions = CircleOptions{};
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

}  // namespace display
