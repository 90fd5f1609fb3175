// The eight lanes of sine and cosine in one 64-byte vector.
#include <array>
#include <cstdint>
#include <cstring>

#include "numeric/sine_cosine.h"

#if defined(__x86_64__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
#endif

#include "numeric/detail/lanes.h"

namespace numeric::detail {

// Visible only to this file's instantiations, and needed before the batch header below is
// included.
template <>
struct HasBlend<Lanes<8, 1>> {
  static constexpr bool kAvailable = true;
};

template <>
struct FusedMultiply<Lanes<8, 1>> {
  static constexpr bool kAvailable = true;
  // One rounding for a * b - c, as in the 32-byte version. The 64-byte instruction belongs to
  // AVX-512F itself, so the target list does not need fma.
  SMEAR_LANES_INLINE static Lanes<8, 1> subtract(const Lanes<8, 1>& a, const Lanes<8, 1>& b,
                                                 const Lanes<8, 1>& c) {
    Lanes<8, 1> r;
    SMEAR_LANES_EACH_PART
    for (int i = 0; i < Lanes<8, 1>::kPartCount; ++i) {
      r.part[i] = _mm512_fmsub_pd(a.part[i], b.part[i], c.part[i]);
    }
    return r;
  }
};

}  // namespace numeric::detail

#include "numeric/detail/sine_cosine_batch.h"

namespace numeric::detail::sineCosine {

// One vector holds all eight lanes. The processor must have both avx512f and avx512dq, which
// hasAvx512 tests before code can become Avx512.
void evaluateAvx512(SineCosineLanes& lanes) {
  evaluateLanes<Lanes<8, 1>>(lanes);
}

}  // namespace numeric::detail::sineCosine

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
