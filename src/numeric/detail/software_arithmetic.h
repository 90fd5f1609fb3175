#pragma once
// The software 80-bit arithmetic without run-time errors: each operation gives its result and
// the conditions it raised, as the coprocessor's status word records them. Results are rounded
// to 64 bits, to nearest with ties to even, with gradual underflow; NaNs propagate by the
// coprocessor's rules.
//
// The common case, normal operands with a normal result, is inline and branches little; every
// other case (zeros, denormals, infinities, NaNs, results that overflow or underflow) goes to
// the general path in software_arithmetic.cpp.
#include <cstdint>
#include <utility>

#include "numeric/bit_cast.h"
#include "numeric/extended_real.h"
#include "numeric/single.h"

namespace numeric {

// The value type. Its conversions, which note conditions as the operators do, are defined in
// software_extended_real.h.
struct SoftwareExtendedReal {
  // Plain integers: calls and conversions cost little (see HardwareExtendedReal).
  static constexpr bool kInCoprocessorRegisters = false;
  std::uint64_t significand = 0;  // with its explicit integer bit 63
  std::uint16_t signExponent = 0;

  static SoftwareExtendedReal fromSingle(Single s);
  static SoftwareExtendedReal fromDouble(double d);
  static SoftwareExtendedReal fromInteger(std::int64_t n);
  static constexpr SoftwareExtendedReal fromBits(ExtendedBits bits) {
    return {bits.significand, bits.signExponent};
  }
  ExtendedBits bits() const { return {signExponent, significand}; }
};

namespace software {

using Value = SoftwareExtendedReal;
__extension__ using Wide = unsigned __int128;

// The conditions, with the bit values of the coprocessor's status word.
inline constexpr unsigned kInvalidCondition = 0x01;
inline constexpr unsigned kDivisionByZeroCondition = 0x04;
inline constexpr unsigned kOverflowCondition = 0x08;
inline constexpr unsigned kUnderflowCondition = 0x10;
inline constexpr unsigned kInexactCondition = 0x20;
// The conditions that are run-time errors.
inline constexpr unsigned kErrorConditions =
    kInvalidCondition | kDivisionByZeroCondition | kOverflowCondition;

inline constexpr int kBias = 16383;
inline constexpr int kInfiniteExponent = 0x7FFF;
inline constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
// What an invalid operation gives when no NaN operand propagates.
inline constexpr Value kDefaultNaN = {0xC000000000000000ULL, 0xFFFF};

struct Result {
  Value value;
  unsigned conditions;
};
struct SingleResult {
  Single value;
  unsigned conditions;
};
struct IntegerResult {
  std::int64_t value;
  unsigned conditions;
};
enum class Ordering { Less, Equal, Greater, Unordered };
struct Comparison {
  Ordering ordering;
  unsigned conditions;
};

namespace detail {

inline int exponentOf(Value x) {
  return x.signExponent & 0x7FFF;
}
inline bool signOf(Value x) {
  return (x.signExponent >> 15) != 0;
}

// Exponent field 1 to 7FFEh and the integer bit set.
inline bool bothNormal(Value a, Value b) {
  return static_cast<unsigned>(exponentOf(a) - 1) < 0x7FFEu &&
         static_cast<unsigned>(exponentOf(b) - 1) < 0x7FFEu &&
         ((a.significand & b.significand) >> 63) != 0;
}

inline int countLeadingZeros(Wide x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  return high != 0 ? __builtin_clzll(high) : 64 + __builtin_clzll(static_cast<std::uint64_t>(x));
}

// x shifted right, the bits shifted out kept as a 1 in the lowest bit when any was set.
inline Wide shiftRightJamming(Wide x, int distance) {
  if (distance == 0) return x;
  if (distance >= 128) return x != 0;
  return (x >> distance) | ((x << (128 - distance)) != 0);
}

// The general rounding: every exponent, with denormal results, overflow and underflow.
Result roundAndPackGeneral(bool sign, int exponent, Wide m);

// The finite value (significand + rest / 2^64) * 2^(exponent - kBias - 63), significand with
// bit 63 set, rounded to 64 bits. A result outside the normal range takes the general path.
[[gnu::always_inline]] inline Result roundAndPack(bool sign, int exponent,
                                                  std::uint64_t significand, std::uint64_t rest) {
  const std::uint64_t unrounded = significand;
  // Above half, or exactly half with an odd significand.
  significand += (rest >> 63) & (static_cast<std::uint64_t>((rest << 1) != 0) | significand);
  const bool carried = significand == 0;
  significand |= static_cast<std::uint64_t>(carried) << 63;
  const int e = exponent + carried;
  if (static_cast<unsigned>(e - 1) >= 0x7FFEu) [[unlikely]]
    return roundAndPackGeneral(sign, exponent, (static_cast<Wide>(unrounded) << 64) | rest);
  return {{significand, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | e)},
          rest != 0 ? kInexactCondition : 0u};
}

// The same for m * 2^(exponent - kBias - 127), m with bit 127 set.
inline Result roundAndPack(bool sign, int exponent, Wide m) {
  return roundAndPack(sign, exponent, static_cast<std::uint64_t>(m >> 64),
                      static_cast<std::uint64_t>(m));
}

// The finite operations on normalized operands (significand bit 63 set; the exponent may be
// below 1 for denormals).
[[gnu::always_inline]] inline Result addFinite(bool signA, int ea, std::uint64_t sa, bool signB,
                                               int eb, std::uint64_t sb) {
  if (ea < eb || (ea == eb && sa < sb)) {
    std::swap(signA, signB);
    std::swap(ea, eb);
    std::swap(sa, sb);
  }
  // The smaller significand aligned to the larger: its high word, and below the larger's last
  // bit its low word, exact up to a distance of 63 and with a sticky lowest bit beyond.
  const int distance = ea - eb;
  std::uint64_t high, low;
  if (distance < 64) {
    high = sb >> distance;
    low = (sb << (63 - distance)) << 1;
  } else {
    high = 0;
    low = distance >= 128 ? 1 : (sb >> (distance - 64)) | (((sb << (127 - distance)) << 1) != 0);
  }
  if (signA == signB) {
    std::uint64_t sum;
    if (!__builtin_add_overflow(sa, high, &sum)) return roundAndPack(signA, ea, sum, low);
    return roundAndPack(signA, ea + 1, (sum >> 1) | kIntegerBit,
                        (sum << 63) | (low >> 1) | (low & 1));
  }
  const std::uint64_t differenceLow = 0 - low;
  const std::uint64_t differenceHigh = sa - high - (low != 0);
  if (differenceHigh >> 63) return roundAndPack(signA, ea, differenceHigh, differenceLow);
  // Cancellation: only at distances 0 and 1, where the difference is exact, does it take more
  // than one bit.
  if ((differenceHigh | differenceLow) == 0) return {{0, 0}, 0};  // x - x is +0
  const Wide difference = (static_cast<Wide>(differenceHigh) << 64) | differenceLow;
  const int shift = countLeadingZeros(difference);
  return roundAndPack(signA, ea - shift, difference << shift);
}

inline Result multiplyFinite(bool sign, int ea, std::uint64_t sa, int eb, std::uint64_t sb) {
  const Wide product = static_cast<Wide>(sa) * sb;
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto low = static_cast<std::uint64_t>(product);
  if (high >> 63) return roundAndPack(sign, ea + eb - kBias + 1, high, low);
  return roundAndPack(sign, ea + eb - kBias, (high << 1) | (low >> 63), low << 1);
}

// (high:low) / divisor with high < divisor: a 64-bit quotient and the remainder.
inline std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                std::uint64_t& remainder) {
#if defined(__x86_64__)
  std::uint64_t quotient;
  asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor) : "cc");
  return quotient;
#else
  const Wide dividend = (static_cast<Wide>(high) << 64) | low;
  remainder = static_cast<std::uint64_t>(dividend % divisor);
  return static_cast<std::uint64_t>(dividend / divisor);
#endif
}

inline Result divideFinite(bool sign, int ea, std::uint64_t sa, int eb, std::uint64_t sb) {
  // sa * 2^64 / sb or sa * 2^63 / sb, whichever has 64 bits.
  const bool notSmaller = sa >= sb;
  const std::uint64_t high = notSmaller ? sa >> 1 : sa;
  const std::uint64_t low = notSmaller ? sa << 63 : 0;
  std::uint64_t remainder;
  const std::uint64_t quotient = divideWide(high, low, sb, remainder);
  // The bits below the quotient only need to say how the rest compares with one half.
  std::uint64_t below = 0;
  if (remainder != 0) {
    const std::uint64_t other = sb - remainder;
    below = remainder > other ? 0x8000000000000001ULL
                              : (remainder == other ? 0x8000000000000000ULL : 1);
  }
  return roundAndPack(sign, ea - eb + kBias - 1 + notSmaller,
                      (static_cast<Wide>(quotient) << 64) | below);
}

Result addGeneral(Value a, Value b, bool subtract);
Result multiplyGeneral(Value a, Value b);
Result divideGeneral(Value a, Value b);
Result fromSingleGeneral(Single s);
Result fromDoubleGeneral(double d);
SingleResult toSingleGeneral(Value a);
Comparison compareGeneral(Value a, Value b, bool signaling);

}  // namespace detail

inline Result add(Value a, Value b) {
  using namespace detail;
  if (bothNormal(a, b)) [[likely]]
    return addFinite(signOf(a), exponentOf(a), a.significand, signOf(b), exponentOf(b),
                     b.significand);
  return addGeneral(a, b, false);
}

inline Result subtract(Value a, Value b) {
  using namespace detail;
  if (bothNormal(a, b)) [[likely]]
    return addFinite(signOf(a), exponentOf(a), a.significand, !signOf(b), exponentOf(b),
                     b.significand);
  return addGeneral(a, b, true);
}

inline Result multiply(Value a, Value b) {
  using namespace detail;
  if (bothNormal(a, b)) [[likely]]
    return multiplyFinite(signOf(a) != signOf(b), exponentOf(a), a.significand, exponentOf(b),
                          b.significand);
  return multiplyGeneral(a, b);
}

inline Result divide(Value a, Value b) {
  using namespace detail;
  if (bothNormal(a, b)) [[likely]]
    return divideFinite(signOf(a) != signOf(b), exponentOf(a), a.significand, exponentOf(b),
                        b.significand);
  return divideGeneral(a, b);
}

Result squareRoot(Value a);

inline Value negate(Value a) {
  return {a.significand, static_cast<std::uint16_t>(a.signExponent ^ 0x8000)};
}
inline Value absoluteValue(Value a) {
  return {a.significand, static_cast<std::uint16_t>(a.signExponent & 0x7FFF)};
}

// Exact; a signalling NaN is made quiet and raises the invalid condition.
inline Result fromSingle(Single s) {
  const std::uint32_t bits = bitsOf(s);
  const std::uint32_t exponent = (bits >> 23) & 0xFF;
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
  if (exponent - 1 < 0xFEu) [[likely]] {
    return {{(static_cast<std::uint64_t>(bits & 0x7FFFFF) | 0x800000) << 40,
             static_cast<std::uint16_t>(sign | (exponent - 127 + kBias))},
            0};
  }
  if ((bits << 1) == 0) return {{0, sign}, 0};
  return detail::fromSingleGeneral(s);
}

// Exact; a signalling NaN is made quiet and raises the invalid condition.
inline Result fromDouble(double d) {
  const auto bits = numeric::bitCast<std::uint64_t>(d);
  const auto exponent = static_cast<std::uint32_t>((bits >> 52) & 0x7FF);
  const auto sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
  if (exponent - 1 < 0x7FEu) [[likely]] {
    return {{((bits & 0xFFFFFFFFFFFFFULL) | (std::uint64_t{1} << 52)) << 11,
             static_cast<std::uint16_t>(sign | (exponent - 1023 + kBias))},
            0};
  }
  if ((bits << 1) == 0) return {{0, sign}, 0};
  return detail::fromDoubleGeneral(d);
}

// Exact for every 64-bit integer.
inline Value fromInteger(std::int64_t n) {
  if (n == 0) return {0, 0};
  const std::uint16_t sign = n < 0 ? 0x8000 : 0;
  const std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const int shift = __builtin_clzll(magnitude);
  return {magnitude << shift, static_cast<std::uint16_t>(sign | (kBias + 63 - shift))};
}

// Rounded to nearest, ties to even; too large gives an infinity with overflow, too small a
// Single denormal or zero.
inline SingleResult toSingle(Value a) {
  const int exponent = detail::exponentOf(a) - kBias + 127;
  if (static_cast<unsigned>(exponent - 1) < 0xFEu && (a.significand >> 63) != 0) [[likely]] {
    const std::uint64_t rest = a.significand & 0xFFFFFFFFFFULL;
    std::uint32_t kept = static_cast<std::uint32_t>(a.significand >> 40);
    kept += (rest > 0x8000000000ULL) | ((rest == 0x8000000000ULL) & kept);
    // The integer bit adds one to the exponent field; a carry out of the fraction, one more.
    const std::uint32_t bits = (static_cast<std::uint32_t>(exponent - 1) << 23) + kept;
    if (bits < 0x7F800000u) {
      return {singleFromBits(bits | (static_cast<std::uint32_t>(detail::signOf(a)) << 31)),
              rest != 0 ? kInexactCondition : 0u};
    }
  }
  return detail::toSingleGeneral(a);
}

// To a 64-bit integer, as the coprocessor stores one: a NaN, an infinity or a value out of
// range raises the invalid condition and gives INT64_MIN.
IntegerResult roundToInt64(Value a);
IntegerResult truncateToInt64(Value a);

inline Ordering orderNormal(Value a, Value b) {
  const bool signA = detail::signOf(a);
  if (signA != detail::signOf(b)) return signA ? Ordering::Less : Ordering::Greater;
  const Wide keyA = (static_cast<Wide>(a.signExponent) << 64) | a.significand;
  const Wide keyB = (static_cast<Wide>(b.signExponent) << 64) | b.significand;
  if (keyA == keyB) return Ordering::Equal;
  return (keyA < keyB) != signA ? Ordering::Less : Ordering::Greater;
}

// The ordered comparison raises the invalid condition for any NaN, the quiet one only for a
// signalling NaN (and both for the encodings the coprocessor does not support).
inline Comparison compareSignaling(Value a, Value b) {
  if (detail::bothNormal(a, b)) [[likely]]
    return {orderNormal(a, b), 0};
  return detail::compareGeneral(a, b, true);
}
inline Comparison compareQuiet(Value a, Value b) {
  if (detail::bothNormal(a, b)) [[likely]]
    return {orderNormal(a, b), 0};
  return detail::compareGeneral(a, b, false);
}

// The encodings the coprocessor does not support (an exponent above 0 with the integer bit
// clear) behave as NaNs: they compare unordered.
inline bool isNaN(Value a) {
  const int e = detail::exponentOf(a);
  if (e == kInfiniteExponent) return a.significand != kIntegerBit;
  return e != 0 && (a.significand >> 63) == 0;
}
inline bool isInfinite(Value a) {
  return detail::exponentOf(a) == kInfiniteExponent && a.significand == kIntegerBit;
}
// Below the smallest normal in magnitude. A pseudo-denormal with its integer bit set is worth
// at least the smallest normal.
inline bool isZeroOrDenormal(Value a) {
  return detail::exponentOf(a) == 0 && (a.significand >> 63) == 0;
}

}  // namespace software
}  // namespace numeric
