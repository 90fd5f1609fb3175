#pragma once
#include <cstddef>

#include "drawing/detail/paint_words.h"

namespace drawing {

// The fill bounded by the paint colour for an area that lies in the word column of the start
// (us, sy), 64 pixels wide, as the program's discs do: the area is found whole, a row at a time
// and 64 pixels at once, and then painted row by row.
//
// It paints exactly what the queue fill paints, and so takes the area only when it cannot reach
// beyond the column (it may touch an end of the column where the bounds end there too) and when
// the queue fill could not run out of its `queueCapacity` entries on it. Otherwise it gives
// false, having changed nothing, and the queue fill is to run.
bool fillSmallArea(const PaintWords& words, const FillBounds& bounds, std::size_t queueCapacity,
                   int us, int sy);

}  // namespace drawing
