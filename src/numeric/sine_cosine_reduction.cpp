#include "numeric/detail/sine_cosine_reduction.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "numeric/bit_cast.h"

namespace numeric::detail::sineCosine {
namespace {

// Fixed point with 192 bits below the point, in 256-bit two's complement, lowest word first.
constexpr int kFractionBits = 192;
using Fixed = std::array<std::uint64_t, 4>;
__extension__ using Wide = unsigned __int128;

// floor(pi/2 * 2^192).
constexpr Fixed kHalfPi = {0x52049c1114cf98e8ULL, 0x898cc51701b839a2ULL, 0x921fb54442d18469ULL,
                           0x1ULL};

// A double's exact value times 2^192, which is an integer for every value used here.
Fixed fixedOf(double d) {
  const auto bits = numeric::bitCast<std::uint64_t>(d);
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  Fixed f{};
  if (field == 0) return f;  // zero (no denormal comes here)
  const std::uint64_t significand = (bits & 0xFFFFFFFFFFFFFULL) | (1ULL << 52);
  int shift = field - 1075 + kFractionBits;  // value = significand * 2^(field - 1075)
  Wide low = significand;
  if (shift < 0) {
    low >>= -shift;  // only zeros are shifted out
    shift = 0;
  }
  // significand << shift, spread over two words (below 2^117 before the shift by whole words).
  const int word = shift / 64, bit = shift % 64;
  const Wide placed = low << bit;
  f[word] = static_cast<std::uint64_t>(placed);
  if (word + 1 < 4) f[word + 1] = static_cast<std::uint64_t>(placed >> 64);
  if ((bits >> 63) != 0) {  // negate
    bool carry = true;
    for (std::uint64_t& w : f) {
      w = ~w + carry;
      carry = carry && w == 0;
    }
  }
  return f;
}

Fixed add(const Fixed& a, const Fixed& b) {
  Fixed sum;
  Wide carry = 0;
  for (int i = 0; i < 4; ++i) {
    const Wide s = static_cast<Wide>(a[i]) + b[i] + carry;
    sum[i] = static_cast<std::uint64_t>(s);
    carry = s >> 64;
  }
  return sum;
}

Fixed negated(Fixed a) {
  bool carry = true;
  for (std::uint64_t& w : a) {
    w = ~w + carry;
    carry = carry && w == 0;
  }
  return a;
}

Fixed times(const Fixed& a, std::uint64_t k) {
  Fixed product;
  Wide carry = 0;
  for (int i = 0; i < 4; ++i) {
    const Wide p = static_cast<Wide>(a[i]) * k + carry;
    product[i] = static_cast<std::uint64_t>(p);
    carry = p >> 64;
  }
  return product;
}

// The leading 53 bits of a non-negative fixed-point value, truncated, as a double; the value
// less them is left in `a`.
double takeLeadingDouble(Fixed& a) {
  int top = 3;
  while (top >= 0 && a[top] == 0) --top;
  if (top < 0) return 0;
  const int msb = 64 * top + 63 - __builtin_clzll(a[top]);  // the leading bit's position
  const int lowest = msb - 52 > 0 ? msb - 52 : 0;
  // The bits from `lowest` to `msb`, at most 53 of them.
  const int word = lowest / 64, bit = lowest % 64;
  Wide window = a[word];
  if (word + 1 < 4) window |= static_cast<Wide>(a[word + 1]) << 64;
  const auto leading =
      static_cast<std::uint64_t>(window >> bit) & ((1ULL << (msb - lowest + 1)) - 1);
  // Clear those bits.
  const Wide cleared = window & ~(static_cast<Wide>(leading) << bit);
  a[word] = static_cast<std::uint64_t>(cleared);
  if (word + 1 < 4) a[word + 1] = static_cast<std::uint64_t>(cleared >> 64);
  return std::ldexp(static_cast<double>(leading), lowest - kFractionBits);
}

}  // namespace

void reduceExactly(double aHi, double aLo, double k, double& hi, double& lo) {
  Fixed r =
      add(add(fixedOf(aHi), fixedOf(aLo)), negated(times(kHalfPi, static_cast<std::uint64_t>(k))));
  const bool negative = (r[3] >> 63) != 0;
  if (negative) r = negated(r);
  hi = takeLeadingDouble(r);
  lo = takeLeadingDouble(r);
  if (negative) {
    hi = -hi;
    lo = -lo;
  }
}

}  // namespace numeric::detail::sineCosine
