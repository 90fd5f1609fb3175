#pragma once
#include <cstdint>

#include "errors/run_time_errors.h"
#include "numeric/bit_cast.h"
#include "numeric/extended_real.h"

namespace numeric {

// sine and cosine in extended precision, written once for both arithmetics so that they give
// the same bits. The argument is reduced by multiples of pi/2 (pi/2 held in three pieces, so the
// remainder is exact to far below the last bit for every argument up to 2^31) and the remainder
// r = hi + lo (|r| <= pi/4) goes into Taylor polynomials whose first terms are summed with
// their rounding errors carried along, which keeps the result within one unit in the last
// place of the exact value and almost always correctly rounded.
namespace trigonometry {

// Values of this type travel between functions through memory, which is slow for the 80-bit
// format: the pieces are always inlined into sine and cosine.
#define SMEAR_TRIG_INLINE [[gnu::always_inline]] inline

// A normal double as an extended real: the same value.
constexpr ExtendedBits bitsOfDouble(double d) {
  const auto bits = bitCast<std::uint64_t>(d);
  const auto sign = static_cast<std::uint16_t>((bits >> 63) << 15);
  const auto exponent = static_cast<std::uint16_t>(((bits >> 52) & 0x7FF) - 1023 + 16383);
  const std::uint64_t significand = ((bits & 0xFFFFFFFFFFFFFULL) | (1ULL << 52)) << 11;
  return ExtendedBits{static_cast<std::uint16_t>(sign | exponent), significand};
}

// The constants, known to the compiler. The Taylor coefficients whose terms lie below 2^-18 of
// the result need no more than a double's 53 bits, and a value that is a double reaches the
// coprocessor in a quarter of the time of a full 80-bit one.
template <ExtendedReal R>
struct Constants {
  // 2/pi and pi/4; pi/2 in three pieces, the first two of 32 significant bits;
  // 1.5 * 2^63, which rounds what is added to it to an integer;
  // the Taylor coefficients +-1/n!; one half.
  static constexpr R twoOverPi = R::fromBits(ExtendedBits{0x3FFE, 0xA2F9836E4E44152AULL});
  static constexpr R piOverFour = R::fromBits(ExtendedBits{0x3FFE, 0xC90FDAA22168C235ULL});
  static constexpr R halfPiHigh = R::fromBits(ExtendedBits{0x3FFF, 0xC90FDAA200000000ULL});
  static constexpr R halfPiMiddle = R::fromBits(ExtendedBits{0x3FDD, 0x85A308D300000000ULL});
  static constexpr R halfPiLow = R::fromBits(ExtendedBits{0x3FBA, 0x98CC51701B839A25ULL});
  // pi/2 in five pieces for remainders that nearly vanish: the first two as above, two more
  // of 32 bits and one of 64, 192 bits in all.
  static constexpr R halfPiThird = R::fromBits(ExtendedBits{0x3FBA, 0x98CC517000000000ULL});
  static constexpr R halfPiFourth = R::fromBits(ExtendedBits{0x3F97, 0xDC1CD12900000000ULL});
  static constexpr R halfPiFifth = R::fromBits(ExtendedBits{0x3F71, 0x93822299F31D0082ULL});
  static constexpr R smallRemainder = R::fromBits(ExtendedBits{0x3FFF - 27, 0x8000000000000000ULL});
  static constexpr R roundingShift = R::fromBits(ExtendedBits{0x403E, 0xC000000000000000ULL});
  static constexpr R sine21 = R::fromBits(bitsOfDouble(0x1.71b8ef6dcf572p-66));
  static constexpr R sine19 = R::fromBits(bitsOfDouble(-0x1.2f49b46814157p-57));
  static constexpr R sine17 = R::fromBits(bitsOfDouble(0x1.952c77030ad4ap-49));
  static constexpr R sine15 = R::fromBits(bitsOfDouble(-0x1.ae7f3e733b81fp-41));
  static constexpr R sine13 = R::fromBits(bitsOfDouble(0x1.6124613a86d09p-33));
  static constexpr R sine11 = R::fromBits(bitsOfDouble(-0x1.ae64567f544e4p-26));
  static constexpr R sine9 = R::fromBits(bitsOfDouble(0x1.71de3a556c734p-19));
  static constexpr R sine7 = R::fromBits(ExtendedBits{0xBFF2, 0xD00D00D00D00D00DULL});
  static constexpr R sine5 = R::fromBits(ExtendedBits{0x3FF8, 0x8888888888888889ULL});
  static constexpr R sine3 = R::fromBits(ExtendedBits{0xBFFC, 0xAAAAAAAAAAAAAAABULL});
  static constexpr R half = R::fromBits(ExtendedBits{0x3FFE, 0x8000000000000000ULL});
  static constexpr R cosine20 = R::fromBits(bitsOfDouble(0x1.e542ba4020225p-62));
  static constexpr R cosine18 = R::fromBits(bitsOfDouble(-0x1.6827863b97d97p-53));
  static constexpr R cosine16 = R::fromBits(bitsOfDouble(0x1.ae7f3e733b81fp-45));
  static constexpr R cosine14 = R::fromBits(bitsOfDouble(-0x1.93974a8c07c9dp-37));
  static constexpr R cosine12 = R::fromBits(bitsOfDouble(0x1.1eed8eff8d898p-29));
  static constexpr R cosine10 = R::fromBits(bitsOfDouble(-0x1.27e4fb7789f5cp-22));
  static constexpr R cosine8 = R::fromBits(bitsOfDouble(0x1.a01a01a01a01ap-16));
  static constexpr R cosine6 = R::fromBits(ExtendedBits{0xBFF5, 0xB60B60B60B60B60BULL});
  static constexpr R cosine4 = R::fromBits(ExtendedBits{0x3FFA, 0xAAAAAAAAAAAAAAABULL});
};

template <ExtendedReal R>
struct Reduced {
  int quadrant;  // 0 to 3: how many quarter turns were taken off
  R hi, lo;      // the remainder, |hi + lo| <= about pi/4
};

// Exact sum: s + e == a + b.
template <ExtendedReal R>
SMEAR_TRIG_INLINE void twoSum(R a, R b, R& s, R& e) {
  s = a + b;
  const R bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// The same sum in half the time, exact when |a| >= |b|.
template <ExtendedReal R>
SMEAR_TRIG_INLINE void fastTwoSum(R a, R b, R& s, R& e) {
  s = a + b;
  e = b - (s - a);
}

// Either, by the order of a and b, which is almost always |a| >= |b| where this is used.
template <ExtendedReal R>
SMEAR_TRIG_INLINE void twoSumMostlyOrdered(R a, R b, R& s, R& e) {
  if (absoluteValue(b) <= absoluteValue(a)) [[likely]] {
    fastTwoSum(a, b, s, e);
  } else {
    twoSum(a, b, s, e);
  }
}

// The remainder t = x - q c1 reduced by the rest of pi/2 to 192 bits, for the rare argument so
// close to a multiple of pi/2 that three pieces leave too few correct bits of the remainder.
// Every product but the last is exact, and every sum is carried exactly but the sum of the
// small errors.
template <ExtendedReal R>
SMEAR_TRIG_INLINE void reduceFully(R t, R qr, R& s, R& e) {
  R hi = t;
  R lo = R::fromInteger(0);
  for (const R piece :
       {Constants<R>::halfPiMiddle, Constants<R>::halfPiThird, Constants<R>::halfPiFourth}) {
    R error;
    twoSum(hi, -(qr * piece), hi, error);
    lo = lo + error;
  }
  lo = lo - qr * Constants<R>::halfPiFifth;
  twoSum(hi, lo, s, e);
}

// The remainder is known to about 2^-97 from three pieces of pi/2 (q below 2^31): enough
// unless it is below 2^-27, when kFull reduction takes the five pieces.
template <ExtendedReal R>
SMEAR_TRIG_INLINE bool needsFullReduction(const Reduced<R>& r) {
  return absoluteValue(r.hi) < Constants<R>::smallRemainder;
}

template <ExtendedReal R, bool kFull>
SMEAR_TRIG_INLINE Reduced<R> reduce(R x) {
  const R twoOverPi = Constants<R>::twoOverPi;
  if (x <= Constants<R>::piOverFour) return {0, x, R::fromInteger(0)};
  // pi/2 = c1 + c2 + c3: c1 and c2 have 32 significant bits, so q * c1 and q * c2 are exact
  // for every q below 2^32.
  const R c1 = Constants<R>::halfPiHigh;
  const R c2 = Constants<R>::halfPiMiddle;
  const R c3 = Constants<R>::halfPiLow;
  // Within 2^31 * 2/pi: the conversion cannot fail, and needs no check of its own. On the
  // coprocessor the integer is only for the quadrant, and the arithmetic goes on with the same
  // integer made by rounding at 2^63, where the spacing of the format is 1, without a trip
  // through memory.
  const R y = x * twoOverPi;
  const std::int64_t q = roundToInt64Deferred(y);
  R qr;
  if constexpr (R::kInCoprocessorRegisters) {
    qr = (y + Constants<R>::roundingShift) - Constants<R>::roundingShift;
  } else {
    qr = R::fromInteger(q);
  }
  const R t = x - qr * c1;  // exact: x and q * c1 lie within a factor of two
  R s, e;
  if constexpr (kFull) {
    reduceFully(t, qr, s, e);
  } else {
    // The two small pieces are summed exactly while t is being made, so that one more sum
    // gives the remainder's leading part: the sine and cosine start from it sooner.
    R pieces, piecesError, sumError;
    fastTwoSum(-(qr * c2), -(qr * c3), pieces, piecesError);  // q c2 > q c3 for every q
    twoSumMostlyOrdered(t, pieces, s, sumError);
    e = sumError + piecesError;
  }
  return {static_cast<int>(q & 3), s, e};
}

template <ExtendedReal R>
SMEAR_TRIG_INLINE R sinePolynomial(R hi, R lo) {
  const R z = hi * hi;
  // p(z) = -1/3! + z/5! - ... + z^9/21!, in Estrin's order: short independent chains that the
  // processor overlaps, where Horner's rule is one long chain. The terms after the first are
  // far below the last bit of the result, so the order of their roundings does not matter.
  const R z2 = z * z;
  const R z4 = z2 * z2;
  const R z8 = z4 * z4;
  const R p01 = Constants<R>::sine3 + Constants<R>::sine5 * z;
  const R p23 = Constants<R>::sine7 + Constants<R>::sine9 * z;
  const R p45 = Constants<R>::sine11 + Constants<R>::sine13 * z;
  const R p67 = Constants<R>::sine15 + Constants<R>::sine17 * z;
  const R p89 = Constants<R>::sine19 + Constants<R>::sine21 * z;
  const R p = (p01 + p23 * z2) + ((p45 + p67 * z2) * z4 + p89 * z8);
  const R half = Constants<R>::half;
  // sin(hi + lo) = hi + hi^3 p(hi^2) + lo (1 - hi^2 / 2) to far below the last bit.
  const R tail = (hi * z) * p + (lo - (lo * z) * half);
  return hi + tail;
}

template <ExtendedReal R>
SMEAR_TRIG_INLINE R cosinePolynomial(R hi, R lo) {
  R zh, zl;
  exactSquare(hi, zh, zl);
  const R z = zh;
  // p(z) = 1/4! - z/6! + ... + z^8/20!, in Estrin's order as in sinePolynomial.
  const R z2 = z * z;
  const R z4 = z2 * z2;
  const R z8 = z4 * z4;
  const R p01 = Constants<R>::cosine4 + Constants<R>::cosine6 * z;
  const R p23 = Constants<R>::cosine8 + Constants<R>::cosine10 * z;
  const R p45 = Constants<R>::cosine12 + Constants<R>::cosine14 * z;
  const R p67 = Constants<R>::cosine16 + Constants<R>::cosine18 * z;
  const R p = (p01 + p23 * z2) + ((p45 + p67 * z2) * z4 + Constants<R>::cosine20 * z8);
  const R half = Constants<R>::half;
  const R one = R::fromInteger(1);
  // cos(hi + lo) = 1 - (zh + zl) / 2 + z^2 p(z) - lo hi. w = zh / 2 is exact; the error of
  // 1 - w is recovered exactly and added back with the small terms.
  const R w = zh * half;
  const R head = one - w;
  const R headError = (one - head) - w;
  const R small = (z2 * p - zl * half) - lo * hi;
  return head + (headError + small);
}

template <ExtendedReal R>
[[gnu::noinline]] R evaluateNearMultiple(R x, bool cosineWanted);

// sine or cosine: special arguments, the range rule, the reduction (the full one with kFull)
// and the polynomial of the remainder's quadrant.
template <ExtendedReal R, bool kFull = false>
SMEAR_TRIG_INLINE R evaluate(R x, bool cosineWanted) {
  // A condition noted before the call happened first, and is raised first.
  if (isNaN(x) || isInfinite(x)) {
    settlePendingConditions(x);
    errors::raiseRunTimeError(errors::kIllegalFunctionCall);
  }
  if (isZeroOrDenormal(x)) return cosineWanted ? R::fromInteger(1) : x;
  // Zeros and NaNs are gone, so a comparison tells the sign: reading the sign bit itself
  // would wait for every operation still in flight, and the calls would not overlap.
  const bool negative = x < R::fromInteger(0);
  const R magnitude = absoluteValue(x);
  if (R::fromInteger(std::int64_t{1} << 31) < magnitude) {
    settlePendingConditions(x);
    errors::raiseRunTimeError(errors::kIllegalFunctionCall);
  }
  const Reduced<R> r = reduce<R, kFull>(magnitude);
  if constexpr (!kFull) {
    // Made again from the start, out of line, so that the common case keeps nothing for it.
    if (needsFullReduction(r)) [[unlikely]]
      return evaluateNearMultiple(x, cosineWanted);
  }
  // cos(x) = sin(x + pi/2): one more quarter turn.
  const int quadrant = (r.quadrant + (cosineWanted ? 1 : 0)) & 3;
  R value = (quadrant & 1) ? cosinePolynomial(r.hi, r.lo) : sinePolynomial(r.hi, r.lo);
  if (quadrant & 2) value = -value;
  if (negative && !cosineWanted) value = -value;
  return value;
}

template <ExtendedReal R>
[[gnu::noinline]] R evaluateNearMultiple(R x, bool cosineWanted) {
  return evaluate<R, true>(x, cosineWanted);
}

// The software arithmetic's operations are calls of their own: six copies of the whole
// evaluation in the frame would only crowd the instruction cache.
template <ExtendedReal R>
[[gnu::noinline]] R evaluateOutOfLine(R x, bool cosineWanted) {
  return evaluate(x, cosineWanted);
}

#undef SMEAR_TRIG_INLINE

}  // namespace trigonometry

// sine of an argument in radians. Zero and denormals give the argument itself; a NaN, an
// infinity or a magnitude above 2^31 raises error 5. On the coprocessor both are inline where
// they are called: an 80-bit argument passed to a call goes through memory, which delays the
// result.
template <ExtendedReal R>
[[gnu::always_inline]] inline R sine(R x) {
  if constexpr (R::kInCoprocessorRegisters) {
    return trigonometry::evaluate(x, false);
  } else {
    return trigonometry::evaluateOutOfLine(x, false);
  }
}

// cosine of an argument in radians; zero and denormals give 1, the errors are those of sine.
template <ExtendedReal R>
[[gnu::always_inline]] inline R cosine(R x) {
  if constexpr (R::kInCoprocessorRegisters) {
    return trigonometry::evaluate(x, true);
  } else {
    return trigonometry::evaluateOutOfLine(x, true);
  }
}

}  // namespace numeric
