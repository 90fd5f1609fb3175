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

#include "numeric/detail/sine_cosine_wide.h"

namespace numeric::detail::sineCosine {

void evaluateAvx512(SineCosineLanes& lanes) {
  evaluateWide<8>(lanes);
}

}  // namespace numeric::detail::sineCosine

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
