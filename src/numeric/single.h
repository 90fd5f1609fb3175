#pragma once
#include <cstdint>
#include <limits>

#include "numeric/bit_cast.h"

namespace numeric {

// Every real variable, constant and real argument of the program: IEEE 754 binary32.
using Single = float;
static_assert(std::numeric_limits<Single>::is_iec559 && sizeof(Single) == 4);

inline std::uint32_t bitsOf(Single value) {
  return bitCast<std::uint32_t>(value);
}
inline Single singleFromBits(std::uint32_t bits) {
  return bitCast<Single>(bits);
}

}  // namespace numeric
