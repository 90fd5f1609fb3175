#pragma once
#include <cstdint>
#include <optional>

#include "numeric/single.h"
#include "numeric/string_value.h"

namespace drawing {

// Fill the area around the pending first point: every pixel reachable through horizontal and
// vertical neighbours without stepping onto the border colour or leaving the Viewport takes the
// paint colour. Border -1: the paint colour itself bounds the area.
void paintRegion(std::int16_t paintColor, std::int16_t borderColor);

// drawCircle(radius, color) and then paintRegion(color, -1), both from the pending first point,
// in one pass over the disc's rows, where that can give the same picture and nothing can fail
// or be out of the ordinary: a colour of 0 to 15, no circle options, the full aspect, a radius
// up to 24, the whole outline inside the Viewport and the area inside it within one word of the
// fill. Otherwise false, and the picture is as it was: the two calls are to be made.
bool drawDisc(numeric::Single radius, std::int16_t color);

// The same fill painting a pattern fixed to the screen instead of one colour. The tile holds 1
// to 255 bytes, 4 to a row of 8 pixels (byte k gives bit k of their colours, the leftmost pixel
// in bit 7), so up to 64 rows; pixel (x, y) takes the tile's row y mod rows. A run counts as
// changed where it differs from the pattern, and in every tile row that equals the background
// row (its first 4 bytes), when a background is given. Border -1: the foregroundColor. Error 5,
// once the start is found inside the Viewport, for a tile or background that is empty or
// longer than 255 bytes, or three tile rows in a row (counted around the end) equal to the
// background row. Temporary arguments are released.
void paintTile(const numeric::StringValue& tile, std::int16_t borderColor,
               const std::optional<numeric::StringValue>& background);

}  // namespace drawing
