// The eight lanes of sine and cosine in two 32-byte vectors.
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

template <>
struct FusedMultiply<Lanes<4, 2>> {
  static constexpr bool kAvailable = true;
  SMEAR_LANES_INLINE static Lanes<4, 2> subtract(const Lanes<4, 2>& a, const Lanes<4, 2>& b,
                                                 const Lanes<4, 2>& c) {
    Lanes<4, 2> r;
    SMEAR_LANES_EACH_PART
    for (int i = 0; i < Lanes<4, 2>::kPartCount; ++i) {
      r.part[i] = _mm256_fmsub_pd(a.part[i], b.part[i], c.part[i]);
    }
    return r;
  }
};

}  // namespace numeric::detail

#include "numeric/detail/sine_cosine_batch.h"

namespace numeric::detail::sineCosine {

void evaluateAvx2(SineCosineLanes& lanes) {
  evaluateLanes<Lanes<4, 2>>(lanes);
}

}  // namespace numeric::detail::sineCosine

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
