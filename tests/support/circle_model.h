#pragma once
// The reference model of the outline: the first octant of the midpoint circle and its images
// in the other seven. The tests and the fuzz target both check against it.
#include <cstdint>
#include <utility>
#include <vector>

namespace testing_support {

// The first octant of the midpoint circle, from the top (0, r) to its first point at or past
// the diagonal. x steps by one each time; y steps down with it when the midpoint between the
// two pixels it could go to, (x + 1, y - 1/2), is not inside the circle by more than a
// quarter: (x + 1)^2 + (y - 1/2)^2 - r^2 >= 1/4, that is (x + 1)^2 + y^2 - y - r^2 >= 0.
inline std::vector<std::pair<int, int>> octantPoints(int r) {
  std::vector<std::pair<int, int>> points;
  for (int x = 0, y = r;; ++x) {
    points.push_back({x, y});
    if (x >= y) return points;
    const std::int64_t decision =
        std::int64_t{x + 1} * (x + 1) + std::int64_t{y} * y - y - std::int64_t{r} * r;
    if (decision >= 0) --y;
  }
}

struct Offset {
  int dx, dy;
};

// The image of the first octant's point (x, y) in octant k (0 to 7, counter-clockwise from
// angle 0, on the screen, where y grows downwards), before any aspect. Octant 0 holds it as
// (y, -x), octant 1 as its mirror across the diagonal, (x, -y); the other octants are those
// two turned by quarter turns, (dx, dy) going to (dy, -dx).
inline Offset imageInOctant(int x, int y, int k) {
  Offset o = k % 2 == 0 ? Offset{y, -x} : Offset{x, -y};
  for (int turn = 0; turn < k / 2; ++turn) o = Offset{o.dy, -o.dx};
  return o;
}

}  // namespace testing_support
