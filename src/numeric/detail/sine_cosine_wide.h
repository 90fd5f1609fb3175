#pragma once
// The eight lanes of sine and cosine in vectors of `kWidth` doubles, with the blend and the
// fused multiply-subtract that AVX2 and AVX-512 have for every width they hold: 2 and 4 with
// AVX2, 8 with AVX-512. A file that includes this names its instruction set first, as
// sine_cosine_batch.h says, and evaluates with the widths that set holds.
#include <immintrin.h>

#include "numeric/detail/lanes.h"

namespace numeric::detail {

template <int kWidth>
requires(kWidth >= 2) struct HasBlend<Lanes<kWidth, 1>> {
  static constexpr bool kAvailable = true;
};

template <int kWidth>
requires(kWidth >= 2) struct FusedMultiply<Lanes<kWidth, 1>> {
  static constexpr bool kAvailable = true;
  SMEAR_LANES_INLINE static Lanes<kWidth, 1> subtract(const Lanes<kWidth, 1>& a,
                                                      const Lanes<kWidth, 1>& b,
                                                      const Lanes<kWidth, 1>& c) {
    Lanes<kWidth, 1> r;
    if constexpr (kWidth == 8) {
      r.part[0] = _mm512_fmsub_pd(a.part[0], b.part[0], c.part[0]);
    } else if constexpr (kWidth == 4) {
      r.part[0] = _mm256_fmsub_pd(a.part[0], b.part[0], c.part[0]);
    } else {
      static_assert(kWidth == 2);
      r.part[0] = _mm_fmsub_pd(a.part[0], b.part[0], c.part[0]);
    }
    return r;
  }
};

}  // namespace numeric::detail

#include "numeric/detail/sine_cosine_batch.h"

namespace numeric::detail::sineCosine {

// The eight lanes, `kWidth` at a time.
template <int kWidth>
SMEAR_LANES_INLINE void evaluateWide(SineCosineLanes& lanes) {
  evaluateLanes<Lanes<kWidth, 1>>(lanes);
}

// One argument, in every lane of a vector of `kWidth`.
template <int kWidth>
SMEAR_LANES_INLINE DoubleDouble oneArgumentWide(DoubleDouble x, bool cosine) {
  using L = Lanes<kWidth, 1>;
  const L hi = L::all(x.hi), lo = L::all(x.lo);
  const Reduced<L> r = reduceQuickly(hi, lo);
  std::int64_t full[L::kCount];
  r.needsFullReduction.store(full);
  if (full[0] != 0) [[unlikely]]
    return nearMultipleOfHalfPi(x.hi, x.lo, cosine);
  const Pair<L> value = evaluateReduced(r, hi, lo, MaskOf<L>::all(cosine ? 1 : 0));
  double resultHi[L::kCount], resultLo[L::kCount];
  value.hi.store(resultHi);
  value.lo.store(resultLo);
  return {resultHi[0], resultLo[0]};
}

}  // namespace numeric::detail::sineCosine
