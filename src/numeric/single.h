#pragma once
#include <bit>
#include <cstdint>
#include <limits>

namespace numeric {

// Every real variable, constant and real argument of the program: IEEE 754 binary32.
using Single = float;
static_assert(std::numeric_limits<Single>::is_iec559 && sizeof(Single) == 4);

inline std::uint32_t bitsOf(Single value) {
  return std::bit_cast<std::uint32_t>(value);
}
inline Single singleFromBits(std::uint32_t bits) {
  return std::bit_cast<Single>(bits);
}

}  // namespace numeric
