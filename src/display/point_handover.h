#pragma once
#include <cstdint>

#include "display/display_state.h"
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

struct ResolvedPoint {
  std::int16_t x, y;
  bool inside;  // within the Viewport
};

// Called by a drawing operation at its start: converts the pending point (reals to the nearest
// integer, ties to even, through 32 bits, keeping the low 16 bits), moves the GraphicsCursor
// there and tells whether it lies inside the Viewport. Error 5 on the text screen.
ResolvedPoint resolveFirstPoint();
ResolvedPoint resolveSecondPoint();

// The coordinate conversion alone: a Single to the 16-bit pixel coordinate.
std::int16_t pixelCoordinate(numeric::Single value);

}  // namespace display
