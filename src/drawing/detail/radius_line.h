#pragma once
#include "drawing/detail/clip_box.h"

namespace drawing {

// A solid line between two points in the selected drawing colour; only its pixels inside the
// clip box are drawn.
void drawRadiusLine(int x0, int y0, int x1, int y1, const ClipBox& clip);

}  // namespace drawing
