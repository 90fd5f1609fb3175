#pragma once
// The midpoint circle's outline, point by point and row by row.
#include <array>
#include <cstdint>

namespace drawing {

// The midpoint circle over one octant, from the top towards the diagonal. The last point lies
// at or past the diagonal, so its images repeat pixels already drawn.
template <class Visit>
constexpr void traceOctant(int r, Visit&& visit) {
  int x = 0;
  int y = r;
  int d = 1 - r;
  for (;;) {
    visit(x, y);
    if (x >= y) return;
    if (d >= 0) {  // a decision value of exactly 0 steps diagonally
      d += 2 - 2 * y;
      --y;
    }
    d += 2 * x + 3;
    ++x;
  }
}

// Outlines of the default aspect up to this radius fit one plane word per row, wherever they
// lie in their first byte: 7 + 2r + 1 <= 64.
constexpr int kLargestWordRadius = 28;

// Where the rows of radius r begin in the table below.
constexpr int firstOutlineRow(int r) {
  return r * (r + 1) / 2;
}

// Each such outline's rows, from its centre row (0) to its top and bottom rows (r) alike: the
// pixels dx = -r .. r of the row, dx = -r in bit 63.
struct OutlineRows {
  std::array<std::uint64_t, firstOutlineRow(kLargestWordRadius + 1)> rows{};

  constexpr OutlineRows() {
    for (int r = 0; r <= kLargestWordRadius; ++r) {
      const auto both = [r](int d) {
        return (std::uint64_t{1} << (63 - r - d)) | (std::uint64_t{1} << (63 - r + d));
      };
      traceOctant(r, [&](int x, int y) {
        rows[firstOutlineRow(r) + y] |= both(x);  // (+-x, +-y)
        rows[firstOutlineRow(r) + x] |= both(y);  // (+-y, +-x)
      });
    }
  }
};

inline constexpr OutlineRows kOutlineRows;

}  // namespace drawing
