#pragma once
#include <cstdint>

#include "errors/run_time_errors.h"
#include "numeric/extended_real.h"
#include "numeric/sine_cosine.h"

namespace numeric {

namespace trigonometry {

// The extended real nearest hi + lo: one rounding, the same on both arithmetics.
template <ExtendedReal R>
R fromDoubles(DoubleDouble value) {
  const R hi = R::fromDouble(value.hi);
  // A zero low part is left out: -0 + 0 would lose the sign of a zero.
  return value.lo == 0 ? hi : hi + R::fromDouble(value.lo);
}

// sine or cosine: the special arguments and the range rule in the extended format, the rest in
// doubles (sine_cosine.h), which give the same bits for both arithmetics.
template <ExtendedReal R>
R evaluate(R x, bool cosineWanted) {
  // A condition noted before the call happened first, and is raised first.
  if (isNaN(x) || isInfinite(x)) {
    settlePendingConditions(x);
    errors::raiseRunTimeError(errors::kIllegalFunctionCall);
  }
  if (isZeroOrDenormal(x)) return cosineWanted ? R::fromInteger(1) : x;
  if (R::fromInteger(std::int64_t{1} << 31) < absoluteValue(x)) {
    settlePendingConditions(x);
    errors::raiseRunTimeError(errors::kIllegalFunctionCall);
  }
  const ExtendedBits bits = x.bits();
  // Below 2^-32 the result is x itself, or 1 (as sineOrCosine gives it): this way the
  // magnitudes too small for a double never reach it. x + 0 is x in its normal encoding, as
  // an operation gives it on both arithmetics.
  if ((bits.signExponent & 0x7FFF) < 0x3FFF - 32) {
    return cosineWanted ? R::fromInteger(1) : x + R::fromInteger(0);
  }
  return fromDoubles<R>(sineOrCosine(splitIntoDoubles(bits), cosineWanted));
}

}  // namespace trigonometry

// sine of an argument in radians. Zero and denormals give the argument itself; a NaN, an
// infinity or a magnitude above 2^31 raises error 5.
template <ExtendedReal R>
R sine(R x) {
  return trigonometry::evaluate(x, false);
}

// cosine of an argument in radians; zero and denormals give 1, the errors are those of sine.
template <ExtendedReal R>
R cosine(R x) {
  return trigonometry::evaluate(x, true);
}

}  // namespace numeric
