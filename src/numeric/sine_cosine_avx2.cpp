// The eight lanes of sine and cosine in 32-byte vectors, four at a time, and one argument with the
// fused multiply-subtract, in a 16-byte vector.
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

#include "numeric/detail/sine_cosine_wide.h"

namespace numeric::detail::sineCosine {

void evaluateAvx2(SineCosineLanes& lanes) {
  evaluateWide<4>(lanes);
}

DoubleDouble sineOrCosineFused(DoubleDouble x, bool cosine) {
  return oneArgumentWide<2>(x, cosine);
}

}  // namespace numeric::detail::sineCosine

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
