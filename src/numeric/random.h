#pragma once
#include "numeric/single.h"

namespace numeric {

// The program's random-number generator: a 24-bit linear congruential sequence, never
// reseeded, so every run draws the same numbers. Gives randomState / 2^24, in [0, 1).
Single nextRandom();

}  // namespace numeric
