// The eight lanes of sine and cosine in 32-byte vectors, four at a time, and one argument with the
// fused multiply-subtract.
#include <array>
#include <cstdint>
#include <cstring>

#include "numeric/sine_cosine.h"

#if defined(__x86_64__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "numeric/detail/lanes.h"

namespace numeric::detail {

// The specialisations here have to precede the batch header below, whose templates must see them
// before they are instantiated for these lane types.
template <>
struct HasBlend<Lanes<4, 1>> {
  static constexpr bool kAvailable = true;
};

// For the one-argument path. The generic code uses Lanes<1, 1> and Lanes<2, 4>, so it is not
// affected.
template <>
struct HasBlend<Lanes<2, 1>> {
  static constexpr bool kAvailable = true;
};

template <>
struct FusedMultiply<Lanes<4, 1>> {
  static constexpr bool kAvailable = true;
  // Gives a * b - c with a single rounding. When c is the rounded product, this is the product's
  // rounding error: for a = b = 1 + 2^-30, c is 1 + 2^-29 and the result 2^-60.
  SMEAR_LANES_INLINE static Lanes<4, 1> subtract(const Lanes<4, 1>& a, const Lanes<4, 1>& b,
                                                 const Lanes<4, 1>& c) {
    Lanes<4, 1> r;
    SMEAR_LANES_EACH_PART
    for (int i = 0; i < Lanes<4, 1>::kPartCount; ++i) {
      r.part[i] = _mm256_fmsub_pd(a.part[i], b.part[i], c.part[i]);
    }
    return r;
  }
};

template <>
struct FusedMultiply<Lanes<2, 1>> {
  static constexpr bool kAvailable = true;
  // The same operation on a single 16-byte part, so no loop is needed.
  SMEAR_LANES_INLINE static Lanes<2, 1> subtract(const Lanes<2, 1>& a, const Lanes<2, 1>& b,
                                                 const Lanes<2, 1>& c) {
    return {{_mm_fmsub_pd(a.part[0], b.part[0], c.part[0])}};
  }
};

}  // namespace numeric::detail

#include "numeric/detail/sine_cosine_batch.h"

namespace numeric::detail::sineCosine {

// Must run only where AVX2 and FMA are present; evaluateSineCosine gets here only when code is
// Avx2.
void evaluateAvx2(SineCosineLanes& lanes) {
  evaluateLanes<Lanes<4, 1>>(lanes);
}

// In a 16-byte vector, the argument in both lanes.
DoubleDouble sineOrCosineFused(DoubleDouble x, bool cosine) {
  using L = Lanes<2, 1>;
  const L hi = L::all(x.hi), lo = L::all(x.lo);
  const Reduced<L> r = reduceQuickly(hi, lo);
  // A store writes every lane, so the array needs kCount elements though only the first is read.
  std::int64_t full[L::kCount];
  r.needsFullReduction.store(full);
  // Both lanes hold the same argument, so the first one's flag decides for both.
  if (full[0] != 0) [[unlikely]]
    return nearMultipleOfHalfPi(x.hi, x.lo, cosine);
  const Pair<L> value = evaluateReduced(r, hi, lo, MaskOf<L>::all(cosine ? 1 : 0));
  double resultHi[L::kCount], resultLo[L::kCount];
  value.hi.store(resultHi);
  value.lo.store(resultLo);
  return {resultHi[0], resultLo[0]};
}

}  // namespace numeric::detail::sineCosine

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
