#pragma once
#include <cstdint>

#include "numeric/single.h"

namespace drawing {

// The optional settings for the next drawCircle, each with its given-flag.
struct CircleOptions {
  bool startGiven = false, endGiven = false, aspectGiven = false;
  numeric::Single startAngle = 0, endAngle = 0;
  int aspect = 256;            // a, in 256ths
  bool scalesVertical = true;  // the aspect scales the vertical radius
};

struct DrawingState {
  CircleOptions circleOptions;
};

extern DrawingState state;

// Draw the outline of a circle centred on the pending first point. Colour -1 is the
// foregroundColor.
void drawCircle(numeric::Single radius, std::int16_t color);

// Record one option for the next drawCircle (valid between setFirstPoint and drawCircle).
void setCircleStart(numeric::Single angle);
void setCircleEnd(numeric::Single angle);
void setCircleAspect(numeric::Single aspect);

void clearCircleOptions();

}  // namespace drawing
