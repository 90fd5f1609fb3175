#pragma once
// The eight-lane evaluation, compiled once for each instruction set. A file that compiles it
// for a wider set than the build's includes the standard headers and sine_cosine.h first, then
// names the set (#pragma GCC target) and includes this: every template of the kernel is then
// compiled for that set from the start, as GCC needs to keep its vector comparisons in vector
// registers.
#include "numeric/detail/lanes.h"
#include "numeric/detail/sine_cosine_kernel.h"
#include "numeric/sine_cosine.h"

namespace numeric::detail::sineCosine {

// One lane near a multiple of pi/2, where the quick reduction leaves too few bits: the
// reduction made exactly, then the same polynomial. In the build's own instruction set.
DoubleDouble nearMultipleOfHalfPi(double xHi, double xLo, bool cosine);

// The eight lanes with AVX2 and with AVX-512 (each in a file of its own, see above); only
// called where the processor has the set.
void evaluateAvx2(SineCosineLanes& lanes);
void evaluateAvx512(SineCosineLanes& lanes);
// One argument with the fused multiply-subtract of AVX2's processors.
DoubleDouble sineOrCosineFused(DoubleDouble x, bool cosine);

// Lanes `first` to `first + L::kCount - 1`.
template <class L>
SMEAR_LANES_INLINE void evaluateLanes(SineCosineLanes& lanes, int first) {
  using M = MaskOf<L>;
  const L xHi = L::gather(lanes.hi.data() + first);
  const L xLo = L::gather(lanes.lo.data() + first);
  const M wantsCosine = M::fromBitsOf(lanes.cosine >> first);
  const Reduced<L> r = reduceQuickly(xHi, xLo);
  const Pair<L> value = evaluateReduced(r, xHi, xLo, wantsCosine);
  std::int64_t full[L::kCount];
  r.needsFullReduction.store(full);
  std::int64_t any = 0;
  for (const std::int64_t f : full) any |= f;
  if (any != 0) [[unlikely]] {
    // The arguments read again from the lanes, rather than kept all the way here.
    double hi[L::kCount], lo[L::kCount];
    std::memcpy(hi, lanes.hi.data() + first, sizeof hi);
    std::memcpy(lo, lanes.lo.data() + first, sizeof lo);
    value.hi.store(lanes.hi.data() + first);
    value.lo.store(lanes.lo.data() + first);
    for (int i = 0; i < L::kCount; ++i) {
      if (full[i] != 0) {
        const DoubleDouble v =
            nearMultipleOfHalfPi(hi[i], lo[i], (lanes.cosine >> (first + i)) & 1);
        lanes.hi[first + i] = v.hi;
        lanes.lo[first + i] = v.lo;
      }
    }
    return;
  }
  value.hi.store(lanes.hi.data() + first);
  value.lo.store(lanes.lo.data() + first);
}

// All eight lanes, L::kCount at a time.
template <class L>
SMEAR_LANES_INLINE void evaluateLanes(SineCosineLanes& lanes) {
  static_assert(SineCosineLanes::kCount % L::kCount == 0);
  for (int first = 0; first < SineCosineLanes::kCount; first += L::kCount) {
    evaluateLanes<L>(lanes, first);
  }
}

}  // namespace numeric::detail::sineCosine
