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

// The same where a closed outline around the start is to be drawn in the paint colour first:
// `outline[i]` holds its pixels in the start's word column of row `outlineTop` + i, for
// `outlineRows` rows, and the area takes them as border. The outline and the area are painted
// together, each row once, as the outline drawn and then the area filled would paint them. False,
// having changed nothing, where the queue fill is to run (after the outline is drawn).
bool fillSmallAreaInOutline(const PaintWords& words, const FillBounds& bounds,
                            std::size_t queueCapacity, int us, int sy, const std::uint64_t* outline,
                            int outlineTop, int outlineRows);

}  // namespace drawing
