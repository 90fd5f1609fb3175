#pragma once
#include <cstddef>
#include <vector>

namespace host {

// A rectangle of cells of a grid, from its top left one.
struct CellRect {
  int column = 0, row = 0, columns = 0, rows = 0;
  bool operator==(const CellRect&) const = default;
};

// The cells marked in `marked` (a grid of `columns` x `rows`, row by row) as few rectangles:
// the runs of each row, with at most `gap` unmarked cells inside one (sending them again costs
// less than a rectangle more), and the runs of rows next to each other that span the same
// columns as one. Every marked cell is in exactly one rectangle.
std::vector<CellRect> markedRects(const std::vector<char>& marked, int columns, int rows, int gap);

// `rects` merged, two at a time, into the smallest rectangle holding both, for as long as the
// pair that adds the fewest cells adds fewer than `cost` (what a rectangle more costs, in
// cells), and then for as long as there are more than `most`. What is left may overlap.
std::vector<CellRect> mergedRects(std::vector<CellRect> rects, int cost, std::size_t most);

// The smallest rectangle that holds all of `rects`.
CellRect boundingRect(const std::vector<CellRect>& rects);

}  // namespace host
