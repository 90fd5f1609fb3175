#pragma once
#include <cstdint>

#include "numeric/numeric_state.h"
#include "numeric/single.h"

namespace numeric {

// The draw that follows `randomState`, which moves on to it: the generator's sequence from any
// state, for arithmetic made apart from the program's own (on another thread, ahead of it).
inline Single nextRandomFrom(std::uint32_t& randomState) {
  constexpr std::uint32_t kMultiplier = 0xFD43FD;
  constexpr std::uint32_t kIncrement = 0xC39EC3;
  randomState = (randomState * kMultiplier + kIncrement) & 0xFFFFFF;
  return static_cast<Single>(randomState) * 0x1p-24f;  // exact: at most 24 bits
}

// The program's random-number generator: a 24-bit linear congruential sequence, never
// reseeded, so every run draws the same numbers. Gives randomState / 2^24, in [0, 1). Inline:
// a call in the middle of the frame's arithmetic would make the coprocessor's registers go to
// memory and back.
inline Single nextRandom() {
  return nextRandomFrom(state.randomState);
}

}  // namespace numeric
