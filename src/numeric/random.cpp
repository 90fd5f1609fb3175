/*
 * Advances the shared 24-bit state by one step and scales it to a Single.
 */
#include "numeric/random.h"

#include "numeric/numeric_state.h"

namespace numeric {

Single nextRandom() {
  constexpr std::uint32_t kMultiplier = 0xFD43FD;
  constexpr std::uint32_t kIncrement = 0xC39EC3;
  // Unsigned wrap at 2^32 leaves the low 24 bits right: 0x050000 gives 0xB49EC3, about 0.70555.
  state.randomState = (state.randomState * kMultiplier + kIncrement) & 0xFFFFFF;
  return static_cast<Single>(state.randomState) * 0x1p-24f;  // exact: at most 24 bits
}

}  // namespace numeric
