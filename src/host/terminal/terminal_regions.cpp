/*
 * Covers the marked cells of a grid with rectangles, accepting some unmarked cells to have fewer
 * of them. markedRects builds them in one pass from the top row down. mergedRects joins a list of
 * rectangles pair by pair, with boundingRect both pricing a pair and replacing it. No state is
 * kept between calls.
 */
#include "host/terminal/terminal_regions.h"

#include <algorithm>
#include <cstddef>

namespace host {

std::vector<CellRect> markedRects(const std::vector<char>& marked, int columns, int rows, int gap) {
  // Indices into `rects`, not pointers: push_back may move its elements.
  std::vector<CellRect> rects;
  // The rectangles that the row before ended, which a run of this row can extend downwards.
  std::vector<std::size_t> open, nextOpen;
  for (int row = 0; row < rows; ++row) {
    nextOpen.clear();
    const char* line = &marked[static_cast<std::size_t>(row) * columns];
    for (int column = 0; column < columns;) {
      if (line[column] == 0) {
        ++column;
        continue;
      }
      int end = column + 1;  // one past the run's last marked cell
      // Unmarked cells at the run's end stay out, as `end` moves only on a marked one. With a gap
      // of 1, 1 0 1 0 0 1 gives columns 0 to 2, then 5.
      for (int at = end; at < columns && at - end <= gap; ++at) {
        if (line[at] != 0) end = at + 1;
      }
      const auto same = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
        return rects[i].column == column && rects[i].columns == end - column;
      });
      if (same != open.end()) {
        ++rects[*same].rows;
        nextOpen.push_back(*same);
      } else {
        rects.push_back(CellRect{column, row, end - column, 1});
        nextOpen.push_back(rects.size() - 1);
      }
      column = end;
    }
    open.swap(nextOpen);
  }
  return rects;
}

std::vector<CellRect> mergedRects(std::vector<CellRect> rects, int cost, std::size_t most) {
  const auto area = [](const CellRect& r) { return static_cast<long long>(r.columns) * r.rows; };
  while (rects.size() > 1) {
    std::size_t bestA = 0, bestB = 1;
    long long fewest = -1;
    for (std::size_t a = 0; a < rects.size(); ++a) {
      for (std::size_t b = a + 1; b < rects.size(); ++b) {
        // Two single cells with one between them add 3 - 1 - 1 = 1.
        const long long added =
            area(boundingRect({rects[a], rects[b]})) - area(rects[a]) - area(rects[b]);
        if (fewest < 0 || added < fewest) {
          fewest = added;
          bestA = a;
          bestB = b;
        }
      }
    }
    // Both must hold to stop: above `most`, even a costly pair is merged.
    if (fewest >= cost && rects.size() <= most) break;
    rects[bestA] = boundingRect({rects[bestA], rects[bestB]});
    // bestA is below bestB, so the erase does not shift the merged rectangle.
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestB));
  }
  return rects;
}

CellRect boundingRect(const std::vector<CellRect>& rects) {
  if (rects.empty()) return {};
  int left = rects[0].column, top = rects[0].row;
  // Right and bottom are one past the last cell.
  int right = left + rects[0].columns, bottom = top + rects[0].rows;
  for (const CellRect& r : rects) {
    left = std::min(left, r.column);
    top = std::min(top, r.row);
    right = std::max(right, r.column + r.columns);
    bottom = std::max(bottom, r.row + r.rows);
  }
  return CellRect{left, top, right - left, bottom - top};
}

}  // namespace host
