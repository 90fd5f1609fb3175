#pragma once
#include <cstdint>

#include "numeric/single.h"

namespace drawing {

// Draw the outline of a circle centred on the pending first point. Colour -1 is the
// foregroundColor.
void drawCircle(numeric::Single radius, std::int16_t color);

// Record one option for the next drawCircle (valid between setFirstPoint and drawCircle); the
// options are kept with the pending point, in the display state.
void setCircleStart(numeric::Single angle);
void setCircleEnd(numeric::Single angle);
void setCircleAspect(numeric::Single aspect);

}  // namespace drawing
