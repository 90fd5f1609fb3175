#pragma once
// The Single that an extended result gives when it is stored, made straight from the exact
// value of the expression where that is an integer times a power of two: a formula of Singles
// whose products are exact (at most 64 significant bits) and that has one rounded sum needs no
// extended operation at all, only these roundings. Both arithmetics give the same bits as
// their own operations would, on every machine.
#include <cstdint>

#include "numeric/single.h"

namespace numeric {

__extension__ using WideInteger = unsigned __int128;

// n * 2^scale rounded to 64 significant bits, as an extended operation rounds its result, and
// then to a Single's 24, as the store rounds it; to nearest with ties to even both times. n
// must be below 2^126 and the result zero or in a Single's normal range.
inline Single storedThroughExtended(WideInteger n, int scale) {
  if (n == 0) return 0.0f;
  // Without branches on the bits: which way a value rounds is as good as random.
  const auto roundTo = [&n, &scale](int bits) {
    const auto high = static_cast<std::uint64_t>(n >> 64);
    const auto low = static_cast<std::uint64_t>(n);
    const int length = high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(low);
    const int dropped = length > bits ? length - bits : 0;
    const WideInteger unit = WideInteger{1} << dropped;
    const WideInteger half = unit >> 1;
    const WideInteger rest = n & (unit - 1);
    n >>= dropped;
    scale += dropped;
    // Above half, or half with an odd last bit kept; a carry to 2^bits stays exact.
    const bool up = (rest > half) | ((rest == half) & (half != 0) & ((n & 1) != 0));
    n += up;
  };
  roundTo(64);
  roundTo(24);
  // n is at most 2^24 now, exact in a double, and so is the power of two of a normal Single.
  const double power = bitCast<double>(static_cast<std::uint64_t>(scale + 1023) << 52);
  return static_cast<Single>(static_cast<double>(static_cast<std::uint64_t>(n)) * power);
}

// x * 2^-scale as an integer, exactly, where x is zero or positive with its last bit at or
// above 2^scale and x * 2^-scale is below 2^100: true and the integer in `n`, else false.
inline bool exactMultiple(Single x, int scale, WideInteger& n) {
  const std::uint32_t bits = bitsOf(x);
  if (bits == 0) {
    n = 0;
    return true;
  }
  const int field = static_cast<int>(bits >> 23);  // the sign bit is 0 for positive x
  if (field == 0 || field == 0xFF || (bits >> 31) != 0) return false;
  // x = significand * 2^(field - 150)
  const int shift = field - 150 - scale;
  if (shift < 0 || shift + 24 > 100) return false;
  n = static_cast<WideInteger>((bits & 0x7FFFFF) | 0x800000) << shift;
  return true;
}

}  // namespace numeric
