#include "drawing/circle.h"

#include "display/point_handover.h"

namespace drawing {

DrawingState state;

void clearCircleOptions() { state.circleOptions = CircleOptions{}; }

// Placeholder until the outline is drawn.
void drawCircle(numeric::Single, std::int16_t) {
  display::resolveFirstPoint();
  clearCircleOptions();
}

void setCircleStart(numeric::Single angle) {
  state.circleOptions.startGiven = true;
  state.circleOptions.startAngle = angle;
}
void setCircleEnd(numeric::Single angle) {
  state.circleOptions.endGiven = true;
  state.circleOptions.endAngle = angle;
}
void setCircleAspect(numeric::Single) { state.circleOptions.aspectGiven = true; }

}  // namespace drawing
