#pragma once
#include <cstdint>
#include <limits>

#include "numeric/extended_real.h"
#include "numeric/single.h"
#include "numeric/trigonometry.h"

namespace drawing {

// Where an arc begins and ends, as perimeter positions: 0 at angle 0, counting
// counter-clockwise to 8L at a full turn, L being the octant length.
struct ArcLimits {
  std::int64_t octantLength = 0;
  std::int64_t start = 0;                                       // S
  std::int64_t end = std::numeric_limits<std::int64_t>::max();  // E: past every position
  bool startLine = false, endLine = false;                      // radius lines requested

  // Whether a point at this perimeter position belongs to the arc.
  bool covers(std::int64_t position) const {
    if (end >= start) return start <= position && position <= end;
    return position <= end || position >= start;  // the arc passes angle 0
  }
};

// The perimeter position of an angle's magnitude on an outline of radius r: the octant the
// angle lies in gives a base, and the sine or cosine the offset from it.
template <numeric::ExtendedReal R>
std::int64_t anglePosition(numeric::Single magnitude, int r, std::int64_t octantLength) {
  const R angle = R::fromSingle(magnitude);
  const R fourOverPi = R::fromSingle(1.2732395f);
  const std::int64_t n = truncateToInt64(angle * fourOverPi);  // 0 to 8
  const std::int64_t m = n + 1;
  const std::int64_t base = 2 * octantLength * (m / 2);
  const R t = (m / 2) % 2 == 0 ? numeric::sine(angle) : numeric::cosine(angle);
  const R offset = R::fromInteger(r) * absoluteValue(t);
  const R position = m % 2 == 1 ? R::fromInteger(base) + offset : R::fromInteger(base) - offset;
  return roundToInt64(position);
}

// The octant length L = r * sqrt(2)/2, to the nearest integer.
template <numeric::ExtendedReal R>
std::int64_t octantLength(int r) {
  return roundToInt64(R::fromInteger(r) * R::fromSingle(0.70710677f));
}

}  // namespace drawing
