/*
 * Does 80-bit extended real arithmetic in integers for operands that need sorting out first:
 * zeros, denormals, infinities, NaNs and encodings the format no longer admits. Each operand is
 * unpacked into a kind, a sign and a normalized significand; the special kinds are answered on the
 * spot, in an order that matters, and two finite operands go on to the finite routines. Results
 * are rounded to nearest, ties to even, from a 128-bit value whose upper half is the significand
 * and whose lower half is what lies beyond it. Conditions such as invalid or inexact are returned
 * beside each value rather than recorded here.
 */
#include "numeric/detail/software_arithmetic.h"

#include <cmath>

#include "numeric/bit_cast.h"

namespace numeric::software {
namespace {

using detail::countLeadingZeros;
using detail::shiftRightJamming;
using detail::signOf;

// Unsupported covers encodings with a nonzero exponent field and a clear integer bit. The
// operations test for it before NaN, so such an operand gives the default NaN even beside a real
// NaN.
enum class Kind { Zero, Finite, Infinity, QuietNaN, SignallingNaN, Unsupported };

// A value taken apart. A finite value is normalized: significand bit 63 set, the exponent
// below 1 for a denormal.
struct Unpacked {
  Kind kind;
  bool sign;
  // Still biased: a finite value is significand * 2^(exponent - kBias - 63). It reaches down to
  // -62, for the smallest denormal.
  int exponent;
  // For a NaN this is the significand as stored, so quiet bit and payload can be read from it.
  std::uint64_t significand;
  bool isNaN() const { return kind == Kind::QuietNaN || kind == Kind::SignallingNaN; }
};

Unpacked unpack(Value x) {
  const int e = detail::exponentOf(x);
  const bool sign = detail::signOf(x);
  const std::uint64_t s = x.significand;
  if (e == kInfiniteExponent) {
    if ((s & kIntegerBit) == 0)
      return {Kind::Unsupported, sign, e, s};  // pseudo-NaN, pseudo-infinity
    if (s == kIntegerBit) return {Kind::Infinity, sign, e, s};
    return {(s & kQuietBit) ? Kind::QuietNaN : Kind::SignallingNaN, sign, e, s};
  }
  if (e == 0) {
    // Must come before the count of leading zeros, which is undefined for 0.
    if (s == 0) return {Kind::Zero, sign, 0, 0};
    // A denormal, or a pseudo-denormal (integer bit set), which is worth as much with exponent 1.
    const int shift = __builtin_clzll(s);
    // A significand of 1 is shifted by 63 and gets exponent -62; a pseudo-denormal is shifted by 0
    // and gets exponent 1.
    return {Kind::Finite, sign, 1 - shift, s << shift};
  }
  if ((s & kIntegerBit) == 0) return {Kind::Unsupported, sign, e, s};  // an unnormal
  return {Kind::Finite, sign, e, s};
}

// The integer bit has to be set, or unpack would take the value for a pseudo-infinity and call it
// unsupported.
Value infinity(bool sign) {
  return {kIntegerBit, static_cast<std::uint16_t>(sign ? 0xFFFF : 0x7FFF)};
}
Value zero(bool sign) {
  return {0, static_cast<std::uint16_t>(sign ? 0x8000 : 0)};
}

Result invalid() {
  return {kDefaultNaN, kInvalidCondition};
}

// The finite value itself, put back into the format (a denormal stays one).
Result exactly(const Unpacked& u, bool sign) {
  // The lower half is zero, so nothing is rounded off and no condition arises. A pseudo-denormal
  // comes back as the normal number of the same worth.
  return detail::roundAndPack(sign, u.exponent, static_cast<Wide>(u.significand) << 64);
}

// Exponent 0 wraps to a huge unsigned number, so one comparison admits just 1 to 0x7FFE and shuts
// out zeros, denormals, infinities and NaNs. The integer bit then rules out unnormals.
bool isNormal(Value x) {
  return static_cast<unsigned>(detail::exponentOf(x) - 1) < 0x7FFEu && (x.significand >> 63) != 0;
}
bool isZero(Value x) {
  return (x.signExponent & 0x7FFF) == 0 && x.significand == 0;
}

// Sign and payload are kept.
Value quieted(Value x) {
  return {x.significand | kQuietBit, x.signExponent};
}

// Which NaN an operation with two operands gives, at least one of them a NaN: a quiet NaN
// before a signalling one, else the larger significand, else the positive one.
Result propagateNaN(Value a, const Unpacked& ua, Value b, const Unpacked& ub) {
  // A signalling operand raises the condition even when the other operand's NaN is the one
  // returned.
  const unsigned conditions =
      (ua.kind == Kind::SignallingNaN || ub.kind == Kind::SignallingNaN) ? kInvalidCondition : 0;
  if (!ub.isNaN()) return {quieted(a), conditions};
  if (!ua.isNaN()) return {quieted(b), conditions};
  if (ua.kind != ub.kind) return {quieted(ua.kind == Kind::QuietNaN ? a : b), conditions};
  if (a.significand != b.significand) {
    return {quieted(a.significand > b.significand ? a : b), conditions};
  }
  // Same kind and same significand: only the signs can still differ, and if they do not, either
  // operand will do.
  return {quieted(ua.sign ? b : a), conditions};
}

// Whether rounding m at bit 64 carries out of the significand.
bool roundingCarries(Wide m) {
  const auto significand = static_cast<std::uint64_t>(m >> 64);
  const auto rest = static_cast<std::uint64_t>(m);
  const bool up = (rest >> 63) && ((rest << 1) != 0 || (significand & 1));
  // Only a significand of all ones can carry out, to 2^64.
  return up && significand == ~std::uint64_t{0};
}

}  // namespace

namespace detail {

// Rounds once and builds the encoding. The upper half of `m` must have bit 63 set, with `exponent`
// biased and allowed to be below 1.
Result roundAndPackGeneral(bool sign, int exponent, Wide m) {
  const std::uint16_t signField = sign ? 0x8000 : 0;
  if (exponent >= 1) {
    std::uint64_t significand = static_cast<std::uint64_t>(m >> 64);
    const auto rest = static_cast<std::uint64_t>(m);
    if ((rest >> 63) && ((rest << 1) != 0 || (significand & 1))) {
      if (++significand == 0) {
        // The carry left 2^64, which is 2^63 with the exponent one higher.
        significand = kIntegerBit;
        ++exponent;
      }
    }
    // Tested after rounding, because the carry above can itself push the largest exponent over the
    // limit.
    if (exponent >= kInfiniteExponent) {
      return {infinity(sign), kOverflowCondition | kInexactCondition};
    }
    return {{significand, static_cast<std::uint16_t>(signField | exponent)},
            rest != 0 ? kInexactCondition : 0u};
  }
  // Below the normal range: the result is tiny when, rounded to 64 bits with an unbounded
  // exponent, it still lies below the smallest normal.
  const bool tiny = exponent < 0 || !roundingCarries(m);
  // Shifts by at least 1, so bit 63 is clear and rounding up cannot wrap. Bits shifted out must
  // leave a trace in the lower half, or ties and inexact results would be misjudged.
  const Wide shifted = shiftRightJamming(m, 1 - exponent);
  std::uint64_t significand = static_cast<std::uint64_t>(shifted >> 64);
  const auto rest = static_cast<std::uint64_t>(shifted);
  if ((rest >> 63) && ((rest << 1) != 0 || (significand & 1))) ++significand;
  // Rounding up into bit 63 makes the smallest normal.
  const int field = static_cast<int>(significand >> 63);
  unsigned conditions = 0;
  // Exponent 0 with a significand of all ones and nothing beyond it rounds up to the smallest
  // normal here, yet still counts as underflow, since 64 bits would have held it below that.
  if (rest != 0) conditions = kInexactCondition | (tiny ? kUnderflowCondition : 0u);
  return {{significand, static_cast<std::uint16_t>(signField | field)}, conditions};
}

// NaNs are handled before the sign of `b` is turned for a subtraction, so a NaN operand keeps its
// own sign.
Result addGeneral(Value a, Value b, bool subtract) {
  // A zero beside a normal value, as exact sums and their zero errors give, is the commonest
  // case here.
  if (isNormal(a) && isZero(b)) return {a, 0};
  if (isZero(a) && isNormal(b)) return {subtract ? negate(b) : b, 0};
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  if (ua.kind == Kind::Unsupported || ub.kind == Kind::Unsupported) return invalid();
  if (ua.isNaN() || ub.isNaN()) return propagateNaN(a, ua, b, ub);
  // The sign `b` has once the subtraction is written as an addition.
  const bool signB = ub.sign != subtract;
  if (ua.kind == Kind::Infinity) {
    if (ub.kind == Kind::Infinity && ua.sign != signB) return invalid();
    return {infinity(ua.sign), 0};
  }
  if (ub.kind == Kind::Infinity) return {infinity(signB), 0};
  if (ua.kind == Kind::Zero) {
    // Two zeros give -0 only when both count as negative: -0 - (+0) is -0, while +0 + (-0) is +0.
    if (ub.kind == Kind::Zero) return {zero(ua.sign && signB), 0};
    return exactly(ub, signB);
  }
  if (ub.kind == Kind::Zero) return exactly(ua, ua.sign);
  return addFinite(ua.sign, ua.exponent, ua.significand, signB, ub.exponent, ub.significand);
}

Result multiplyGeneral(Value a, Value b) {
  if ((isZero(a) && isNormal(b)) || (isNormal(a) && isZero(b))) {
    return {zero(signOf(a) != signOf(b)), 0};
  }
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  if (ua.kind == Kind::Unsupported || ub.kind == Kind::Unsupported) return invalid();
  if (ua.isNaN() || ub.isNaN()) return propagateNaN(a, ua, b, ub);
  const bool sign = ua.sign != ub.sign;
  if (ua.kind == Kind::Infinity || ub.kind == Kind::Infinity) {
    // Infinity times zero has no value, so this precedes the infinite result.
    if (ua.kind == Kind::Zero || ub.kind == Kind::Zero) return invalid();
    return {infinity(sign), 0};
  }
  if (ua.kind == Kind::Zero || ub.kind == Kind::Zero) return {zero(sign), 0};
  return multiplyFinite(sign, ua.exponent, ua.significand, ub.exponent, ub.significand);
}

Result divideGeneral(Value a, Value b) {
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  if (ua.kind == Kind::Unsupported || ub.kind == Kind::Unsupported) return invalid();
  if (ua.isNaN() || ub.isNaN()) return propagateNaN(a, ua, b, ub);
  const bool sign = ua.sign != ub.sign;
  // Taken before the test for a zero divisor: infinity / 0 is an infinity without the
  // division-by-zero condition.
  if (ua.kind == Kind::Infinity) {
    if (ub.kind == Kind::Infinity) return invalid();
    return {infinity(sign), 0};
  }
  if (ub.kind == Kind::Infinity) return {zero(sign), 0};
  if (ub.kind == Kind::Zero) {
    if (ua.kind == Kind::Zero) return invalid();
    return {infinity(sign), kDivisionByZeroCondition};
  }
  if (ua.kind == Kind::Zero) return {zero(sign), 0};
  return divideFinite(sign, ua.exponent, ua.significand, ub.exponent, ub.significand);
}

Result fromSingleGeneral(Single s) {
  const std::uint32_t bits = bitsOf(s);
  const std::uint32_t exponent = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
  if (exponent == 0xFF) {
    // Moves the fraction's top bit, bit 22, to bit 62, so the quiet bit and payload keep their
    // places.
    const std::uint64_t significand = kIntegerBit | (static_cast<std::uint64_t>(fraction) << 40);
    const std::uint16_t field = static_cast<std::uint16_t>(sign | kInfiniteExponent);
    if (fraction == 0) return {{significand, field}, 0};
    if (fraction & 0x400000) return {{significand, field}, 0};
    return {{significand | kQuietBit, field}, kInvalidCondition};
  }
  if (exponent == 0 && fraction == 0) return {{0, sign}, 0};
  if (exponent == 0) {
    // fraction * 2^-149, normalized.
    const int shift = __builtin_clzll(fraction);
    // A fraction of 1 is shifted by 63 and gets exponent kBias - 149, that is 2^-149. Every
    // denormal single is a normal number here, so nothing is rounded.
    return {{static_cast<std::uint64_t>(fraction) << shift,
             static_cast<std::uint16_t>(sign | (kBias + 63 - 149 - shift))},
            0};
  }
  // Only normal singles get this far; fromSingle has to convert those itself and not send them
  // back.
  return fromSingle(s);
}

Result fromDoubleGeneral(double d) {
  const auto bits = numeric::bitCast<std::uint64_t>(d);
  const auto exponent = static_cast<std::uint32_t>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFULL;
  const auto sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
  if (exponent == 0x7FF) {
    // Bit 51 of the fraction lands on bit 62, the quiet bit.
    const std::uint64_t significand = kIntegerBit | (fraction << 11);
    const std::uint16_t field = static_cast<std::uint16_t>(sign | kInfiniteExponent);
    if (fraction == 0 || (fraction >> 51) != 0) return {{significand, field}, 0};
    return {{significand | kQuietBit, field}, kInvalidCondition};
  }
  if (exponent == 0 && fraction == 0) return {{0, sign}, 0};
  if (exponent == 0) {
    // fraction * 2^-1074, normalized.
    const int shift = __builtin_clzll(fraction);
    // As for singles: a fraction of 1 gets exponent kBias - 1074.
    return {{fraction << shift, static_cast<std::uint16_t>(sign | (kBias + 63 - 1074 - shift))}, 0};
  }
  return fromDouble(d);
}

SingleResult toSingleGeneral(Value a) {
  const Unpacked u = unpack(a);
  const std::uint32_t sign = u.sign ? 0x80000000u : 0;
  switch (u.kind) {
    case Kind::Unsupported:
      return {singleFromBits(0xFFC00000u), kInvalidCondition};
    case Kind::Zero:
      return {singleFromBits(sign), 0};
    case Kind::Infinity:
      return {singleFromBits(sign | 0x7F800000u), 0};
    case Kind::QuietNaN:
    case Kind::SignallingNaN: {
      // Keeps the top 23 bits below the integer bit; the payload's low 40 bits are lost.
      const auto fraction = static_cast<std::uint32_t>((u.significand >> 40) & 0x7FFFFF);
      return {singleFromBits(sign | 0x7FC00000u | fraction),
              u.kind == Kind::SignallingNaN ? kInvalidCondition : 0u};
    }
    case Kind::Finite:
      break;
  }
  // The exponent rebiased for a single; it may lie far outside 1 to 254 on either side.
  const int exponent = u.exponent - kBias + 127;
  // The significand with 24 bits kept; below the normal range, fewer.
  const int shift = exponent >= 1 ? 40 : 40 + 1 - exponent;
  // Rounds straight from the 64-bit significand, so there is no double rounding. For very small
  // values the shift runs to thousands of bits.
  const Wide shifted = shiftRightJamming(static_cast<Wide>(u.significand) << 64, shift);
  std::uint64_t kept = static_cast<std::uint64_t>(shifted >> 64);
  const auto rest = static_cast<std::uint64_t>(shifted);
  const bool up = (rest >> 63) && ((rest << 1) != 0 || (kept & 1));
  kept += up;
  if (exponent >= 1) {
    // The leading bit of `kept` adds the missing 1 to the exponent field: for 1.0, (126 << 23) +
    // 0x800000 is 0x3F800000. A rounding carry to 0x1000000 adds 2 and leaves a zero fraction. In
    // 64 bits, as large exponents would overflow 32.
    const std::uint64_t bits = (static_cast<std::uint64_t>(exponent - 1) << 23) + kept;
    if (bits >= 0x7F800000u) {
      return {singleFromBits(sign | 0x7F800000u), kOverflowCondition | kInexactCondition};
    }
    return {singleFromBits(sign | static_cast<std::uint32_t>(bits)),
            rest != 0 ? kInexactCondition : 0u};
  }
  // Tiny unless rounding to 24 bits with an unbounded exponent reaches the smallest normal.
  bool tiny = true;
  // Only one step below the normal range can a carry reach the smallest normal, and only from 24
  // ones.
  if (exponent == 0) {
    const std::uint64_t full = u.significand >> 40;
    const std::uint64_t fullRest = u.significand & 0xFFFFFFFFFFULL;
    const bool fullUp = fullRest > 0x8000000000ULL || (fullRest == 0x8000000000ULL && (full & 1));
    tiny = !(fullUp && full == 0xFFFFFF);
  }
  unsigned conditions = 0;
  if (rest != 0) conditions = kInexactCondition | (tiny ? kUnderflowCondition : 0u);
  // If rounding brought `kept` to 0x800000, these are already the bits of the smallest normal.
  return {singleFromBits(sign | static_cast<std::uint32_t>(kept)), conditions};
}

// With `signaling` set, quiet NaNs raise the invalid condition too, not just signalling ones.
Comparison compareGeneral(Value a, Value b, bool signaling) {
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  const auto unordered = [](bool raise) {
    return Comparison{Ordering::Unordered, raise ? kInvalidCondition : 0u};
  };
  if (ua.kind == Kind::Unsupported || ub.kind == Kind::Unsupported) return unordered(true);
  if (ua.isNaN() || ub.isNaN()) {
    return unordered(signaling || ua.kind == Kind::SignallingNaN || ub.kind == Kind::SignallingNaN);
  }
  // -1, 0 or 1 for the sign, then the magnitude; zeros of both signs are equal.
  const auto key = [](const Unpacked& u, int& signum, Wide& magnitude) {
    signum = u.kind == Kind::Zero ? 0 : (u.sign ? -1 : 1);
    // The offset keeps negative exponents of denormals positive, so an unsigned comparison orders
    // them. Normalized significands let the exponent decide first, and infinity has the largest
    // one.
    magnitude =
        u.kind == Kind::Zero ? 0 : (static_cast<Wide>(u.exponent + 0x10000) << 64) | u.significand;
  };
  int signA, signB;
  Wide magnitudeA, magnitudeB;
  key(ua, signA, magnitudeA);
  key(ub, signB, magnitudeB);
  if (signA != signB) return {signA < signB ? Ordering::Less : Ordering::Greater, 0};
  if (magnitudeA == magnitudeB) return {Ordering::Equal, 0};
  // Between negatives the larger magnitude is the lesser value: for -2 and -1 the first test is
  // false, the second true, so the answer is Less.
  return {(magnitudeA < magnitudeB) != (signA < 0) ? Ordering::Less : Ordering::Greater, 0};
}

}  // namespace detail

// A zero is returned as it is, so the root of -0 is -0; other negative values are invalid.
Result squareRoot(Value a) {
  const Unpacked u = unpack(a);
  switch (u.kind) {
    case Kind::Unsupported:
      return invalid();
    case Kind::SignallingNaN:
      return {quieted(a), kInvalidCondition};
    case Kind::QuietNaN:
      return {a, 0};
    case Kind::Zero:
      return {a, 0};
    case Kind::Infinity:
      if (u.sign) return invalid();
      return {a, 0};
    case Kind::Finite:
      if (u.sign) return invalid();
      break;
  }
  // value = significand * 2^p. The radicand n = significand * 2^(63 or 64) makes p - shift
  // even, and its square root lies in [2^63, 2^64).
  const int p = u.exponent - kBias - 63;
  const int shift = (p & 1) ? 63 : 64;
  const Wide n = static_cast<Wide>(u.significand) << shift;
  // Exact, as p - shift is even. For 1.0, p is -63, shift 63 and n = 2^126, giving half = -63 and
  // root = 2^63, which packs to exponent kBias.
  const int half = (p - shift) / 2;
  // A double gives 52 bits, one correction step in double the rest but a unit or two; the
  // integer steps make it exact.
  const double estimate = std::sqrt(static_cast<double>(n));
  // When n is close to 2^128 the double rounds up and its root is 2^64, which does not fit the
  // integer.
  std::uint64_t root =
      estimate >= 0x1p64 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(estimate);
  const Wide square = static_cast<Wide>(root) * root;
  // The difference is unsigned, so each direction of the correction needs its own branch.
  if (square <= n) {
    root += static_cast<std::uint64_t>(static_cast<double>(n - square) / (2.0 * root));
  } else {
    root -= static_cast<std::uint64_t>(static_cast<double>(square - n) / (2.0 * root));
  }
  while (static_cast<Wide>(root) * root > n) --root;
  while (root != ~std::uint64_t{0} && static_cast<Wide>(root + 1) * (root + 1) <= n) ++root;
  // The root is now the integer part of the square root of n, and the remainder at most twice the
  // root.
  const Wide remainder = n - static_cast<Wide>(root) * root;
  // The square root is never exactly halfway: (r + 1/2)^2 is no integer.
  std::uint64_t below = 0;
  // Above half means n > root^2 + root. In small numbers, with root 2: n = 6 leaves 2 and rounds
  // down (2.45), n = 7 leaves 3 and rounds up (2.65). The low 1 marks the result inexact.
  if (remainder != 0) below = remainder > root ? 0x8000000000000001ULL : 1;
  return detail::roundAndPack(false, half + kBias + 63, (static_cast<Wide>(root) << 64) | below);
}

namespace {

// Values that do not fit, infinities, NaNs and unsupported encodings give INT64_MIN with the
// invalid condition.
IntegerResult toInteger(Value a, bool truncate) {
  const Unpacked u = unpack(a);
  constexpr std::int64_t kIndefinite = INT64_MIN;
  if (u.kind == Kind::Zero) return {0, 0};
  if (u.kind != Kind::Finite) return {kIndefinite, kInvalidCondition};
  const int p = u.exponent - kBias;  // value = significand * 2^(p - 63)
  if (p >= 63) {
    // -2^63 is the one value of this size that fits; it shares its bits with the indefinite
    // answer, and only the condition tells them apart.
    if (u.sign && p == 63 && u.significand == kIntegerBit) return {kIndefinite, 0};
    return {kIndefinite, kInvalidCondition};
  }
  const Wide shifted = shiftRightJamming(static_cast<Wide>(u.significand) << 64, 63 - p);
  std::uint64_t magnitude = static_cast<std::uint64_t>(shifted >> 64);
  const auto rest = static_cast<std::uint64_t>(shifted);
  if (!truncate && (rest >> 63) && ((rest << 1) != 0 || (magnitude & 1))) ++magnitude;
  // Rounding can still reach 2^63: 2^63 - 0.5 is a tie and goes up to even. The negative one then
  // fits, the positive one is invalid.
  const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + (u.sign ? 1 : 0);
  if (magnitude > limit) return {kIndefinite, kInvalidCondition};
  // Negated as unsigned, since a magnitude of 2^63 has no positive signed counterpart.
  const std::uint64_t bits = u.sign ? 0 - magnitude : magnitude;
  return {static_cast<std::int64_t>(bits), rest != 0 ? kInexactCondition : 0u};
}

}  // namespace

// Ties go to even: 2.5 gives 2 and 3.5 gives 4.
IntegerResult roundToInt64(Value a) {
  return toInteger(a, false);
}
// Drops the fraction towards zero, so -1.5 gives -1, still reported as inexact.
IntegerResult truncateToInt64(Value a) {
  return toInteger(a, true);
}

}  // namespace numeric::software
