#pragma once
#include <cstdint>

namespace drawing {

// Fill the area around the pending first point: every pixel reachable through horizontal and
// vertical neighbours without stepping onto the border colour or leaving the Viewport takes the
// paint colour. Border -1: the paint colour itself bounds the area.
void paintRegion(std::int16_t paintColor, std::int16_t borderColor);

}  // namespace drawing
