#pragma once
// sine and cosine of extended reals made of double arithmetic alone (detail/sine_cosine_kernel.h),
// so that they give the same bits on every processor and for both arithmetics: one argument at
// a time, or eight at once in vector lanes where the processor has them.
#include <array>
#include <cstdint>

#include "numeric/extended_real.h"

namespace numeric {

// An extended real as two doubles: hi, the value rounded to 53 bits, and lo = value - hi
// exactly. Every finite extended real from 2^-1000 to 2^1000 in magnitude is one.
struct DoubleDouble {
  double hi = 0, lo = 0;
};
DoubleDouble splitIntoDoubles(ExtendedBits value);

// sine (or cosine) of x = hi + lo, |x| at most 2^31, as hi + lo: rounded to 64 bits it is the
// extended result. |x| < 2^-32 gives x itself, or 1.
DoubleDouble sineOrCosine(DoubleDouble x, bool cosine);

// Eight arguments at once, each lane as sineOrCosine gives it.
struct SineCosineLanes {
  static constexpr int kCount = 8;
  std::array<double, kCount> hi{}, lo{};  // the arguments, then the results
  std::uint8_t cosine = 0;                // bit i set: lane i wants the cosine
};
void evaluateSineCosine(SineCosineLanes& lanes);

// The code for eight lanes: in 16-byte vectors on any processor, in 32-byte vectors (four
// lanes at a time, which leaves enough registers) with AVX2, in one 64-byte vector with
// AVX-512; the widest this processor has is taken. With
// either of the wide sets one argument is evaluated with the fused multiply-subtract too. All
// give the same bits; tests and benchmarks choose each in turn.
enum class SineCosineCode : std::uint8_t { Generic, Avx2, Avx512 };
SineCosineCode sineCosineCode();
// Refused (false, nothing changed) for code this processor cannot run.
bool chooseSineCosineCode(SineCosineCode code);

}  // namespace numeric
