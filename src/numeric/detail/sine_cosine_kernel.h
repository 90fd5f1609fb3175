#pragma once
// sine and cosine of an extended real held as two doubles, x = hi + lo, to about 2^-84 of the
// result: rounded to the 64-bit significand, they were the correctly rounded value for every
// one of 40 million random arguments and 2 million near multiples of pi/2, and can be no more
// than a hair above half a unit away.
//
// Written once over Lanes (lanes.h) and made of double additions, subtractions and products
// alone, it gives the same bits for one argument as for eight in a vector, on every processor
// and compiler that follows IEEE 754, the software arithmetic's and the coprocessor's callers
// alike. Where a product's rounding error is needed it is taken exactly (productError), so
// that a fused multiply-add, where the processor has one, gives the same bits as Dekker's
// method on processors and in WebAssembly without one.
//
// The argument is reduced by multiples of pi/2, held in six doubles, with k the nearest
// integer to |x| 2/pi: r = |x| - k pi/2 as two doubles, exact to about 2^-127. That is enough
// unless |r| < 2^-40, which only arguments within 2^-40 of a multiple of pi/2 give: for those
// (needsFullReduction), sine_cosine_reduction.h takes the remainder exactly and
// evaluateReduced goes on from there. The polynomials of the remainder are Taylor's, the
// leading terms in double-double, for sine r + r z S(z) and for cosine 1 + z C(z), z = r^2;
// each lane takes the coefficients of the one its quarter turn needs.
#include <cfloat>
#include <cstdint>

#include "numeric/detail/lanes.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace numeric::detail::sineCosine {

// Every operation rounded to a double, as the bits of every machine depend on (a 32-bit x86
// build needs SSE2 for its doubles).
static_assert(FLT_EVAL_METHOD == 0, "double operations must be evaluated in double");

// Below this, sine is the argument itself and cosine 1, rounded to 64 bits: the next terms,
// x^3/6 and x^2/2, lie below half a unit in the last place.
inline constexpr double kTiny = 0x1p-32;
// A remainder below this is known to too few bits; see needsFullReduction.
inline constexpr double kSmallRemainder = 0x1p-40;

inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Adding this rounds a value below 2^51 to an integer, which then sits in the low bits.
inline constexpr double kRoundingShift = 0x1.8p52;
// pi/2 as the sum of these to about 2^-177. All but the last have 22 significant bits, so
// that their products with k (below 2^31) are exact.
inline constexpr double kHalfPi[6] = {
    0x1.921fb8p0,   -0x1.5dde98p-23, 0x1.846988p-48,
    0x1.8cc518p-72, -0x1.fc8f9p-97,  0x1.a252049c1114dp-120,
};
// Dekker's splitting factor 2^27 + 1: halves of at most 26 bits, whose products are exact.
inline constexpr double kSplitter = 134217729.0;

// The Taylor coefficients, S(z) = sum of sine[i] z^i and C(z) = sum of cosine[i] z^i, as
// double-doubles: sine[i] = (-1)^(i+1) / (2i+3)!, cosine[i] = (-1)^(i+1) / (2i+2)!.
struct DoubleDoubleConstant {
  double hi, lo;
};
inline constexpr int kTerms = 11;
inline constexpr DoubleDoubleConstant kSineTerms[kTerms] = {
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
};
inline constexpr DoubleDoubleConstant kCosineTerms[kTerms] = {
    {-0x1.0000000000000p-1, 0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
};
// From this term on, the polynomial is summed in plain doubles.
inline constexpr int kFirstDoubleTerm = 5;

// x = high + low, each of at most 26 significant bits (Veltkamp), so that products of the
// halves are exact.
template <class L>
SMEAR_LANES_INLINE void split(const L& x, L& high, L& low) {
  const L c = x * L::all(kSplitter);
  high = c - (c - x);
  low = x - high;
}

// The error of the rounded product p = a * b, a * b - p, which is a double: exactly, with
// the fused multiply-subtract where there is one, else by Dekker's method from the halves.
// Both give the one exact value wherever nothing underflows, which holds in every lane whose
// result is kept.
template <class L>
SMEAR_LANES_INLINE L productError(const L& a, const L& b, const L& p) {
  if constexpr (FusedMultiply<L>::kAvailable) {
    return FusedMultiply<L>::subtract(a, b, p);
  } else {
    L aHigh, aLow, bHigh, bLow;
    split(a, aHigh, aLow);
    split(b, bHigh, bLow);
    return ((aHigh * bHigh - p) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
  }
}

// s + e == a + b exactly (Knuth), whatever their order of size.
template <class L>
SMEAR_LANES_INLINE void twoSum(const L& a, const L& b, L& s, L& e) {
  s = a + b;
  const L bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// The same when |a| >= |b|, in half the operations.
template <class L>
SMEAR_LANES_INLINE void fastTwoSum(const L& a, const L& b, L& s, L& e) {
  s = a + b;
  e = b - (s - a);
}

template <class L>
using MaskOf = decltype(less(L{}, L{}));

// What the reduction gives: the remainder hi + lo of |x|, the argument's sign, which quarter
// turns were taken off and the lanes that need more.
template <class L>
struct Reduced {
  L hi, lo;
  L k;  // the quarter turns taken off, an integer
  MaskOf<L> negative, tiny, needsFullReduction;
  MaskOf<L> quadrant;  // k mod 4 in each lane
};

template <class L>
SMEAR_LANES_INLINE Reduced<L> reduceQuickly(const L& xHi, const L& xLo) {
  using M = MaskOf<L>;
  Reduced<L> out;
  out.negative = less(xHi, L::all(0));
  const L aHi = absoluteValue(xHi);
  const L aLo = select(out.negative, -xLo, xLo);
  // |x| < 2^-32 exactly, with the low part's sign deciding when the high part is 2^-32 itself.
  out.tiny = less(aHi, L::all(kTiny)) | (equal(aHi, L::all(kTiny)) & less(aLo, L::all(0)));

  const L shifted = aHi * L::all(kTwoOverPi) + L::all(kRoundingShift);
  const L k = shifted - L::all(kRoundingShift);  // an integer below 2^31
  out.quadrant = bitsOf(shifted) & M::all(3);
  out.k = k;
  // k pi/2 in six pieces, all exact but the last.
  const L piece[6] = {
      k * L::all(kHalfPi[0]), k * L::all(kHalfPi[1]), k * L::all(kHalfPi[2]),
      k * L::all(kHalfPi[3]), k * L::all(kHalfPi[4]), k * L::all(kHalfPi[5]),
  };
  // |x| and k pi/2 lie within a factor of two (or k is 0), so the first difference is exact;
  // the second is a multiple of 2^-53 below 1, exact too. The rest are summed exactly but for
  // the errors of the sums, each below 2^-75 when the remainder is small, and the last piece.
  const L head = (aHi - piece[0]) - piece[1];
  L u, uError, v, vError, s3, s3Error, s, sError;
  twoSum(aLo, -piece[3], u, uError);
  twoSum(u, -piece[4], v, vError);
  twoSum(head, -piece[2], s3, s3Error);
  twoSum(s3, v, s, sError);
  // The remainder is s + rest, |rest| at most a unit in the last place of s: not rounded to
  // one double and its rest, which the polynomial does not need.
  out.hi = s;
  out.lo = ((uError + vError) + (s3Error - piece[5])) + sError;
  out.needsFullReduction = less(absoluteValue(out.hi), L::all(kSmallRemainder)) & ~out.tiny;
  return out;
}

// hi + lo, a double-double with |lo| far below |hi|.
template <class L>
struct Pair {
  L hi, lo;
};

template <class L>
SMEAR_LANES_INLINE Pair<L> coefficient(const MaskOf<L>& cosine, int i) {
  return {select(cosine, L::all(kCosineTerms[i].hi), L::all(kSineTerms[i].hi)),
          select(cosine, L::all(kCosineTerms[i].lo), L::all(kSineTerms[i].lo))};
}

// c + z * a, z = zh + zl: |c| > |z a| always, as the terms shrink.
template <class L>
SMEAR_LANES_INLINE Pair<L> multiplyAdd(const Pair<L>& c, const L& zh, const L& zl,
                                       const Pair<L>& a) {
  const L p = a.hi * zh;
  const L pError = productError(a.hi, zh, p);
  L s, sError;
  fastTwoSum(c.hi, p, s, sError);
  // The low part of `a` last: it is the last to be known.
  return {s, a.lo * zh + (a.hi * zl + ((c.lo + pError) + sError))};
}

// (a.hi + a.lo)(b.hi + b.lo).
template <class L>
SMEAR_LANES_INLINE Pair<L> multiply(const Pair<L>& a, const Pair<L>& b) {
  const L p = a.hi * b.hi;
  const L pError = productError(a.hi, b.hi, p);
  return {p, pError + (a.hi * b.lo + a.lo * b.hi)};
}

// The result of each lane as hi + lo, from the remainder: the polynomial of its quarter turn,
// the signs, and the arguments below kTiny. `cosine` is 1 in the lanes that want the cosine.
template <class L>
SMEAR_LANES_INLINE Pair<L> evaluateReduced(const Reduced<L>& r, const L& xHi, const L& xLo,
                                           const MaskOf<L>& cosine) {
  using M = MaskOf<L>;
  // cos(x) = sin(x + pi/2): one more quarter turn. A condition of 0 or 1 in each lane becomes
  // a mask by negation; `negate` counts only by its sign bit.
  const M turns = r.quadrant + cosine;
  const M cosinePolynomial = -(turns & M::all(1));
  const M cosineWanted = -cosine;
  const M negate = -(turns & M::all(2)) ^ (r.negative & ~cosineWanted);

  // z = r^2 = zh + zl: the exact square of the high part and the cross term.
  const L zh = r.hi * r.hi;
  const L zl = productError(r.hi, r.hi, zh) + (r.hi * r.lo) * L::all(2);

  // The terms from kFirstDoubleTerm on in doubles (Estrin's order), then Horner's rule in
  // double-double.
  static_assert(kFirstDoubleTerm == 5 && kTerms == 11);
  const L c5 = coefficient<L>(cosinePolynomial, 5).hi;
  const L c6 = coefficient<L>(cosinePolynomial, 6).hi;
  const L c7 = coefficient<L>(cosinePolynomial, 7).hi;
  const L c8 = coefficient<L>(cosinePolynomial, 8).hi;
  const L c9 = coefficient<L>(cosinePolynomial, 9).hi;
  const L c10 = coefficient<L>(cosinePolynomial, 10).hi;
  const L z2 = zh * zh;
  const L z4 = z2 * z2;
  Pair<L> sum = {((c5 + c6 * zh) + z2 * (c7 + c8 * zh)) + z4 * (c9 + c10 * zh), L::all(0)};
  sum = multiplyAdd(coefficient<L>(cosinePolynomial, 4), zh, zl, sum);
  sum = multiplyAdd(coefficient<L>(cosinePolynomial, 3), zh, zl, sum);
  sum = multiplyAdd(coefficient<L>(cosinePolynomial, 2), zh, zl, sum);
  sum = multiplyAdd(coefficient<L>(cosinePolynomial, 1), zh, zl, sum);
  sum = multiplyAdd(coefficient<L>(cosinePolynomial, 0), zh, zl, sum);
  // sine: r + (r z) S, cosine: 1 + z C; r z is made while the polynomial is summed.
  const Pair<L> base = {select(cosinePolynomial, L::all(1), r.hi),
                        select(cosinePolynomial, L::all(0), r.lo)};
  const L rz = r.hi * zh;
  const Pair<L> factor = {
      select(cosinePolynomial, zh, rz),
      select(cosinePolynomial, zl, productError(r.hi, zh, rz) + (r.hi * zl + r.lo * zh))};
  const Pair<L> product = multiply(sum, factor);
  L s, sError;
  fastTwoSum(base.hi, product.hi, s, sError);
  // hi + lo, again not rounded to one double and its rest: rounded to 64 bits, the sum is the
  // same.
  Pair<L> value = {s, (base.lo + product.lo) + sError};
  const M sign = negate & M::all(INT64_MIN);
  value.hi = fromBits(bitsOf(value.hi) ^ sign);
  value.lo = fromBits(bitsOf(value.lo) ^ sign);
  // Below kTiny: the argument itself, or 1.
  const M tinyCosine = r.tiny & cosineWanted;
  const M tinySine = r.tiny & ~cosineWanted;
  value.hi = select(tinyCosine, L::all(1), select(tinySine, xHi, value.hi));
  value.lo = select(tinyCosine, L::all(0), select(tinySine, xLo, value.lo));
  return value;
}

}  // namespace numeric::detail::sineCosine

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
