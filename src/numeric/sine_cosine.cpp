/*
 * Evaluates sine and cosine of two-double arguments and selects, during static initialisation, the
 * widest vector code the processor can run. An argument goes through a quick reduction by
 * multiples of pi/2 and then the shared kernel; one that the quick reduction flags gets an exact
 * remainder first. The variable code steers both the one-argument and the eight-lane entry points,
 * and chooseSineCosineCode can change it afterwards.
 */
#include "numeric/sine_cosine.h"

#include <cstdint>

#include "numeric/bit_cast.h"
#include "numeric/detail/lanes.h"
#include "numeric/detail/sine_cosine_batch.h"
#include "numeric/detail/sine_cosine_kernel.h"
#include "numeric/detail/sine_cosine_reduction.h"

namespace numeric {

namespace detail::sineCosine {

using OneLane = Lanes<1, 1>;

// Keeps the multiple k found by the quick reduction and replaces only the remainder, so
// evaluateReduced goes on as in the usual case.
DoubleDouble nearMultipleOfHalfPi(double xHi, double xLo, bool cosine) {
  const OneLane hi = OneLane::all(xHi), lo = OneLane::all(xLo);
  Reduced<OneLane> r = reduceQuickly(hi, lo);
  double k;
  r.k.store(&k);
  // Both parts change sign together, so aHi + aLo is |x|: -3 and 2^-60 become 3 and -2^-60.
  const double aHi = xHi < 0 ? -xHi : xHi;
  const double aLo = xHi < 0 ? -xLo : xLo;
  double remainderHi, remainderLo;
  reduceExactly(aHi, aLo, k, remainderHi, remainderLo);
  r.hi = OneLane::all(remainderHi);
  r.lo = OneLane::all(remainderLo);
  const Pair<OneLane> value = evaluateReduced(r, hi, lo, MaskOf<OneLane>::all(cosine ? 1 : 0));
  DoubleDouble result;
  value.hi.store(&result.hi);
  value.lo.store(&result.lo);
  return result;
}

#if !defined(__x86_64__)
// These only satisfy the linker: with both availability flags false, code stays Generic and they
// are not called.
void evaluateAvx2(SineCosineLanes&) {}
void evaluateAvx512(SineCosineLanes&) {}
DoubleDouble sineOrCosineFused(DoubleDouble, bool) {
  return {};
}
#endif

}  // namespace detail::sineCosine

namespace {

namespace kernel = detail::sineCosine;

#if defined(__x86_64__)
// Whether this processor (and the system, which must save the wide registers) has the set.
bool hasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
bool hasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}
const bool avx2Available = hasAvx2();
const bool avx512Available = hasAvx512();
#else
const bool avx2Available = false;
const bool avx512Available = false;
#endif

// Needs both flags already initialised, which their earlier place in this file ensures.
SineCosineCode code = avx512Available ? SineCosineCode::Avx512
                      : avx2Available ? SineCosineCode::Avx2
                                      : SineCosineCode::Generic;

}  // namespace

DoubleDouble splitIntoDoubles(ExtendedBits value) {
  const bool negative = (value.signExponent & 0x8000) != 0;
  // value = significand * 2^exponent
  const int exponent = (value.signExponent & 0x7FFF) - 16383 - 63;
  const std::uint64_t rest = value.significand & 0x7FF;
  std::uint64_t high = value.significand >> 11;
  // Nearest, ties to even. A rest of 0x600 raises high by one and makes low 0x600 - 0x800 = -512,
  // so high * 2048 + low is still the significand. If high carries to 2^53, a double still holds
  // it exactly.
  const bool up = rest > 0x400 || (rest == 0x400 && (high & 1) != 0);
  high += up;
  auto low = static_cast<std::int64_t>(rest) - (up ? 0x800 : 0);
  if (negative) low = -low;  // a zero rest stays +0, as x - hi gives it
  const auto powerOfTwo = [](int e) {
    return numeric::bitCast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
  };
  const double magnitude = static_cast<double>(high) * powerOfTwo(exponent + 11);
  return {negative ? -magnitude : magnitude, static_cast<double>(low) * powerOfTwo(exponent)};
}

DoubleDouble sineOrCosine(DoubleDouble x, bool cosine) {
  // The fused code is built for AVX2 and FMA, so choosing Avx512 is not enough to allow it;
  // avx2Available is tested as well.
  if (code != SineCosineCode::Generic && avx2Available) {
    return kernel::sineOrCosineFused(x, cosine);
  }
  using L = kernel::OneLane;
  const L hi = L::all(x.hi), lo = L::all(x.lo);
  const kernel::Reduced<L> r = kernel::reduceQuickly(hi, lo);
  std::int64_t full;
  r.needsFullReduction.store(&full);
  if (full != 0) [[unlikely]]
    return kernel::nearMultipleOfHalfPi(x.hi, x.lo, cosine);
  const auto value = kernel::evaluateReduced(r, hi, lo, kernel::MaskOf<L>::all(cosine ? 1 : 0));
  DoubleDouble result;
  value.hi.store(&result.hi);
  value.lo.store(&result.lo);
  return result;
}

void evaluateSineCosine(SineCosineLanes& lanes) {
  switch (code) {
    case SineCosineCode::Avx512:
      return kernel::evaluateAvx512(lanes);
    case SineCosineCode::Avx2:
      return kernel::evaluateAvx2(lanes);
    case SineCosineCode::Generic:
      return kernel::evaluateLanes<detail::Lanes<2, 4>>(lanes);
  }
}

SineCosineCode sineCosineCode() {
  return code;
}

// Generic is accepted on every processor, so a caller can always go back to it.
bool chooseSineCosineCode(SineCosineCode chosen) {
  if (chosen == SineCosineCode::Avx512 && !avx512Available) return false;
  if (chosen == SineCosineCode::Avx2 && !avx2Available) return false;
  code = chosen;
  return true;
}

}  // namespace numeric
