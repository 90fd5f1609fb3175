#pragma once
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors/run_time_errors.h"
#include "numeric/extended_real.h"

namespace numeric {

// The nearest integer, ties to even, as a signed 16-bit value. A value that rounds outside
// -32768 ... 32767, or a NaN, raises error 6; a condition noted before, in the arithmetic that
// made the value, failed first and is raised instead.
template <ExtendedReal R>
std::int16_t roundToInteger(R value) {
  const R half = R::fromBits(ExtendedBits{0x3FFE, 0x8000000000000000ULL});
  const R lowest = R::fromInteger(-32768) - half;  // -32768.5 still rounds to -32768
  const R limit = R::fromInteger(32767) + half;    // 32767.5 rounds to 32768
  if (isNaN(value) || value < lowest || limit <= value) {
    settlePendingConditions(value);
    errors::raiseRunTimeError(errors::kOverflow);
  }
  return static_cast<std::int16_t>(roundToInt64(value));
}

// A Single rounded to the nearest integer, ties to even, as a signed 32-bit integer; a NaN, an
// infinity or a value that does not fit raises error 6. Used where a Single is converted
// through a 32-bit intermediate: point coordinates and circle radii, several times a frame,
// so it is inline and takes the processor's own conversion.
inline std::int32_t roundSingleToInt32(Single value) {
  // Every Single from -2^31 up to the largest below 2^31 rounds into range; nothing between
  // -2^31 - 0.5 and -2^31 is a Single.
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) [[unlikely]] {
    errors::raiseRunTimeError(errors::kOverflow);
  }
  const double exact = value;
#if defined(__SSE2__)
  // Converts in the environment's rounding, to nearest with ties to even.
  return _mm_cvtsd_si32(_mm_set_sd(exact));
#else
  return static_cast<std::int32_t>(std::nearbyint(exact));
#endif
}

}  // namespace numeric
