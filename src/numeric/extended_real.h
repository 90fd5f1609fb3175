#pragma once
#include <concepts>
#include <cstdint>

#include "numeric/single.h"

namespace numeric {

// The raw 80-bit layout: sign and 15-bit exponent (bias 16383), 64-bit significand with an
// explicit integer bit.
struct ExtendedBits {
  std::uint16_t signExponent = 0;
  std::uint64_t significand = 0;
  friend bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

// The 80-bit extended real in which every real operation is evaluated. Two types model it: the
// coprocessor's (HardwareExtendedReal) and our own software arithmetic
// (SoftwareExtendedReal); they give the same bits for every operation, so the routine and the
// trigonometry are written once, for any ExtendedReal.
//
// Arithmetic rounds to 64 significant bits, to nearest with ties to even. An invalid
// operation or an overflow raises run-time error 6, a division by zero error 11; underflow
// is silent. Where several operations fail before a check, the first of them decides.
template <class R>
concept ExtendedReal = requires(R a, R b, Single s, double d, std::int64_t n, ExtendedBits bits) {
  // Whether values live in the coprocessor's registers, where calls and integer conversions
  // cost a trip through memory: the code written for both takes the faster form for each.
  { R::kInCoprocessorRegisters } -> std::convertible_to<bool>;
  { R::fromSingle(s) } -> std::same_as<R>;   // exact
  { R::fromDouble(d) } -> std::same_as<R>;   // exact
  { R::fromInteger(n) } -> std::same_as<R>;  // rounded when |n| needs more than 64 bits
  { R::fromBits(bits) } -> std::same_as<R>;
  { a.bits() } -> std::same_as<ExtendedBits>;
  { a + b } -> std::same_as<R>;
  { a - b } -> std::same_as<R>;
  { a* b } -> std::same_as<R>;
  { a / b } -> std::same_as<R>;
  { -a } -> std::same_as<R>;
  { a < b } -> std::same_as<bool>;
  { a <= b } -> std::same_as<bool>;
  { a == b } -> std::same_as<bool>;
  { absoluteValue(a) } -> std::same_as<R>;  // clears the sign, exact, raises nothing
  { squareRoot(a) } -> std::same_as<R>;
  // h + l == a * a exactly, h the rounded square, wherever nothing underflows; the same bits
  // as dekkerSquare below everywhere.
  { exactSquare(a, a, b) } -> std::same_as<void>;
  { toSingle(a) } -> std::same_as<Single>;            // nearest, ties to even; too large: error 6
  { roundToInt64(a) } -> std::same_as<std::int64_t>;  // nearest, ties to even; |a| < 2^62
  { truncateToInt64(a) } -> std::same_as<std::int64_t>;  // towards zero; |a| < 2^62
  // The same conversions leaving their conditions noted, as the other operations do, for the
  // next checked conversion or settlePendingConditions to raise: a run of stores is checked
  // once, where nothing observable has happened in between.
  { toSingleDeferred(a) } -> std::same_as<Single>;
  { roundToInt64Deferred(a) } -> std::same_as<std::int64_t>;
  { settlePendingConditions(a) } -> std::same_as<void>;  // `a` only says which arithmetic
  // Whether a condition is noted once `s` (any object: what the work before produced) and
  // everything stored before are complete, without raising it; and forgetting the noted ones,
  // for work that is about to be done again from its start.
  { conditionsPending(a, s) } -> std::same_as<bool>;
  { discardPendingConditions(a) } -> std::same_as<void>;
  { isNaN(a) } -> std::same_as<bool>;
  { isInfinite(a) } -> std::same_as<bool>;
  { isZeroOrDenormal(a) } -> std::same_as<bool>;
  { signBit(a) } -> std::same_as<bool>;
};

// Dekker's exact square for any ExtendedReal: a = a1 + a2 with halves of 32 bits, whose
// products are exact; h + l == a * a wherever nothing underflows.
template <class R>
void dekkerSquare(R a, R& h, R& l) {
  const R split = R::fromBits(ExtendedBits{0x401F, 0x8000000100000000ULL});  // 2^32 + 1
  const R c = split * a;
  const R a1 = c - (c - a);
  const R a2 = a - a1;
  h = a * a;
  l = ((a1 * a1 - h) + (a1 * a2 + a1 * a2)) + a2 * a2;
}

}  // namespace numeric
