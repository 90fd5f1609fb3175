#pragma once
#include <cstdint>

#include "numeric/detail/software_arithmetic.h"
#include "numeric/extended_real.h"

namespace numeric {

// Our own 80-bit extended real, for machines without a coprocessor and for NO87: the same
// bits as the coprocessor for every operation, and the same run-time errors at the same
// moments. Like the coprocessor's status word, it notes an invalid operation, an overflow or a
// division by zero in sticky flags, and looks at them where a result leaves the extended
// format (stored as a Single or converted to an integer): error 11 when a division by zero is
// among them, else error 6. A division by zero is noted only when it is the first failure
// since the flags were cleared, so that the first failing operation decides the error.
// Underflow and inexact results are silent.
//
// The arithmetic itself, with the conditions each operation raises, is in
// detail/software_arithmetic.h.

// The sticky flags: the error conditions noted since they were last cleared. Each thread has
// its own, as each has its own coprocessor status word: arithmetic made ahead on another
// thread notes its conditions apart from the program's.
struct SoftwareArithmeticState {
  unsigned pendingConditions = 0;
};
inline constinit thread_local SoftwareArithmeticState softwareArithmetic;

namespace software {

// Raise the run-time error for the error conditions given, which are cleared.
[[noreturn, gnu::cold]] void raisePendingConditions(unsigned conditions);

// Only the general paths raise error conditions, so the common case costs one test.
inline void note(unsigned conditions) {
  if (conditions & kErrorConditions) [[unlikely]] {
    unsigned& pending = softwareArithmetic.pendingConditions;
    unsigned errors = conditions & kErrorConditions;
    // After an invalid operation or an overflow the error is "Overflow", whatever follows.
    if (pending & (kInvalidCondition | kOverflowCondition)) errors &= ~kDivisionByZeroCondition;
    pending |= errors;
  }
}
inline SoftwareExtendedReal noted(Result r) {
  note(r.conditions);
  return r.value;
}
// Where a result leaves the format: its own conditions and the pending ones.
inline void checkOnLeaving(unsigned conditions) {
  const unsigned errors = (conditions | softwareArithmetic.pendingConditions) & kErrorConditions;
  if (errors != 0) [[unlikely]]
    raisePendingConditions(errors);
}

}  // namespace software

// A signalling NaN is made quiet and notes an invalid operation, as the coprocessor's load does.
inline SoftwareExtendedReal SoftwareExtendedReal::fromSingle(Single s) {
  return software::noted(software::fromSingle(s));
}
inline SoftwareExtendedReal SoftwareExtendedReal::fromDouble(double d) {
  return software::noted(software::fromDouble(d));
}
inline SoftwareExtendedReal SoftwareExtendedReal::fromInteger(std::int64_t n) {
  return software::fromInteger(n);
}

inline SoftwareExtendedReal operator+(SoftwareExtendedReal a, SoftwareExtendedReal b) {
  return software::noted(software::add(a, b));
}
inline SoftwareExtendedReal operator-(SoftwareExtendedReal a, SoftwareExtendedReal b) {
  return software::noted(software::subtract(a, b));
}
inline SoftwareExtendedReal operator*(SoftwareExtendedReal a, SoftwareExtendedReal b) {
  return software::noted(software::multiply(a, b));
}
// The square's rest comes straight from the 128-bit product of the significands, where the
// square and its rest are normal numbers: there the two parts are Dekker's, whose operations
// take the other cases.
inline void exactSquare(SoftwareExtendedReal a, SoftwareExtendedReal& h, SoftwareExtendedReal& l) {
  const int ea = a.signExponent & 0x7FFF;
  // The square's exponent 2 ea - bias from 129 (its rest then normal too) to below the top.
  constexpr int kLowest = (software::kBias + 129) / 2 + 1,
                kHighest = (software::kBias + 0x7FFD) / 2 - 1;
  if (ea < kLowest || ea > kHighest || (a.significand >> 63) == 0) [[unlikely]] {
    dekkerSquare(a, h, l);
    return;
  }
  h = a * a;
  // a * a = p * 2^(2 ea - 2 bias - 126), and h = sh * 2^k on the same scale.
  const int eh = h.signExponent & 0x7FFF;
  const int k = eh - 2 * ea + software::kBias + 63;
  const software::Wide p = static_cast<software::Wide>(a.significand) * a.significand;
  const software::Wide scaledH = static_cast<software::Wide>(h.significand) << k;
  // |p - h| is at most half a unit of h's last place, below 2^63 on this scale.
  const bool negative = p < scaledH;
  const auto rest = static_cast<std::uint64_t>(negative ? scaledH - p : p - scaledH);
  if (rest == 0) {
    l = SoftwareExtendedReal{};
    return;
  }
  const int length = 64 - __builtin_clzll(rest);
  l = SoftwareExtendedReal{rest << (64 - length),
                           static_cast<std::uint16_t>((negative ? 0x8000 : 0) |
                                                      (length + 2 * ea - software::kBias - 127))};
}

inline SoftwareExtendedReal operator/(SoftwareExtendedReal a, SoftwareExtendedReal b) {
  return software::noted(software::divide(a, b));
}
inline SoftwareExtendedReal operator-(SoftwareExtendedReal a) {
  return software::negate(a);
}

// The relations are the ordered ones: a NaN compares false with everything. As on the
// coprocessor, < and <= note an invalid operation for any NaN, == only for a signalling one.
inline bool operator<(SoftwareExtendedReal a, SoftwareExtendedReal b) {
  const software::Comparison c = software::compareSignaling(a, b);
  software::note(c.conditions);
  return c.ordering == software::Ordering::Less;
}
inline bool operator<=(SoftwareExtendedReal a, SoftwareExtendedReal b) {
  const software::Comparison c = software::compareSignaling(a, b);
  software::note(c.conditions);
  return c.ordering == software::Ordering::Less || c.ordering == software::Ordering::Equal;
}
inline bool operator==(SoftwareExtendedReal a, SoftwareExtendedReal b) {
  const software::Comparison c = software::compareQuiet(a, b);
  software::note(c.conditions);
  return c.ordering == software::Ordering::Equal;
}

inline SoftwareExtendedReal absoluteValue(SoftwareExtendedReal a) {
  return software::absoluteValue(a);
}
inline SoftwareExtendedReal squareRoot(SoftwareExtendedReal a) {
  return software::noted(software::squareRoot(a));
}
inline Single toSingleDeferred(SoftwareExtendedReal a) {
  const software::SingleResult r = software::toSingle(a);
  software::note(r.conditions);
  return r.value;
}
inline std::int64_t roundToInt64Deferred(SoftwareExtendedReal a) {
  const software::IntegerResult r = software::roundToInt64(a);
  software::note(r.conditions);
  return r.value;
}
inline void settlePendingConditions(SoftwareExtendedReal) {
  software::checkOnLeaving(0);
}
template <class T>
inline bool conditionsPending(SoftwareExtendedReal, const T&) {
  return softwareArithmetic.pendingConditions != 0;
}
inline void discardPendingConditions(SoftwareExtendedReal) {
  softwareArithmetic.pendingConditions = 0;
}
// The checked conversions: the deferred ones, then what they and the operations before them
// noted.
inline Single toSingle(SoftwareExtendedReal a) {
  const Single s = toSingleDeferred(a);
  settlePendingConditions(a);
  return s;
}
inline std::int64_t roundToInt64(SoftwareExtendedReal a) {
  const std::int64_t n = roundToInt64Deferred(a);
  settlePendingConditions(a);
  return n;
}
inline std::int64_t truncateToInt64(SoftwareExtendedReal a) {
  const software::IntegerResult r = software::truncateToInt64(a);
  software::checkOnLeaving(r.conditions);
  return r.value;
}

// The coprocessor answers these by comparing, so they note an invalid operation as its
// comparisons do: isNaN and isInfinite for a signalling NaN, isZeroOrDenormal for any NaN (the
// unsupported encodings count as signalling NaNs).
inline bool isNaN(SoftwareExtendedReal a) {
  const bool nan = software::isNaN(a);
  if (nan) [[unlikely]]
    software::note(software::compareQuiet(a, a).conditions);
  return nan;
}
inline bool isInfinite(SoftwareExtendedReal a) {
  if (software::isNaN(a)) [[unlikely]]
    software::note(software::compareQuiet(a, a).conditions);
  return software::isInfinite(a);
}
inline bool isZeroOrDenormal(SoftwareExtendedReal a) {
  if (software::isNaN(a)) [[unlikely]]
    software::note(software::kInvalidCondition);
  return software::isZeroOrDenormal(a);
}
inline bool signBit(SoftwareExtendedReal a) {
  return (a.signExponent & 0x8000) != 0;
}

static_assert(ExtendedReal<SoftwareExtendedReal>);

}  // namespace numeric
