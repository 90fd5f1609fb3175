#pragma once
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "numeric/extended_real.h"

namespace numeric {

#if defined(__x86_64__) || defined(__i386__)
#define SMEAR_HAVE_X87_EXTENDED 1
#else
#define SMEAR_HAVE_X87_EXTENDED 0
#endif

enum class HardwareOperation { Add, Subtract, Multiply, Divide, SquareRoot, ToSingle };

// A non-finite result came out of an operation: find out, by repeating it with the flags
// cleared, whether it was invalid, an overflow or a division by zero, and raise the run-time
// error. Non-finite operands that merely propagate raise nothing.
void checkHardwareResult(HardwareOperation operation, long double a, long double b);

// The coprocessor's extended real: long double on x86, with every result checked for the
// conditions that are errors. Only a non-finite result can come from one, so the common path
// costs one test.
struct HardwareExtendedReal {
  long double value;

  static HardwareExtendedReal fromSingle(Single s) { return {static_cast<long double>(s)}; }
  static HardwareExtendedReal fromInteger(std::int64_t n) {
    return {static_cast<long double>(n)};
  }
  static HardwareExtendedReal fromBits(ExtendedBits bits) {
    static_assert(LDBL_MANT_DIG == 64 || !SMEAR_HAVE_X87_EXTENDED);
    long double v = 0;
    std::memcpy(&v, &bits.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &bits.signExponent, 2);
    return {v};
  }
  ExtendedBits bits() const {
    ExtendedBits b;
    std::memcpy(&b.significand, &value, 8);
    std::memcpy(&b.signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    return b;
  }
};

namespace detail {
inline HardwareExtendedReal checked(HardwareOperation op, long double r, long double a,
                                    long double b) {
  if (!__builtin_isfinite(r)) [[unlikely]]
    checkHardwareResult(op, a, b);
  return {r};
}
}  // namespace detail

inline HardwareExtendedReal operator+(HardwareExtendedReal a, HardwareExtendedReal b) {
  return detail::checked(HardwareOperation::Add, a.value + b.value, a.value, b.value);
}
inline HardwareExtendedReal operator-(HardwareExtendedReal a, HardwareExtendedReal b) {
  return detail::checked(HardwareOperation::Subtract, a.value - b.value, a.value, b.value);
}
inline HardwareExtendedReal operator*(HardwareExtendedReal a, HardwareExtendedReal b) {
  return detail::checked(HardwareOperation::Multiply, a.value * b.value, a.value, b.value);
}
inline HardwareExtendedReal operator/(HardwareExtendedReal a, HardwareExtendedReal b) {
  return detail::checked(HardwareOperation::Divide, a.value / b.value, a.value, b.value);
}
inline HardwareExtendedReal operator-(HardwareExtendedReal a) { return {-a.value}; }
inline bool operator<(HardwareExtendedReal a, HardwareExtendedReal b) { return a.value < b.value; }
inline bool operator<=(HardwareExtendedReal a, HardwareExtendedReal b) {
  return a.value <= b.value;
}
inline bool operator==(HardwareExtendedReal a, HardwareExtendedReal b) {
  return a.value == b.value;
}
inline HardwareExtendedReal absoluteValue(HardwareExtendedReal a) {
  return {__builtin_fabsl(a.value)};
}
inline HardwareExtendedReal squareRoot(HardwareExtendedReal a) {
  return detail::checked(HardwareOperation::SquareRoot, __builtin_sqrtl(a.value), a.value, 0);
}
inline Single toSingle(HardwareExtendedReal a) {
  const Single s = static_cast<Single>(a.value);
  if (!__builtin_isfinite(s)) [[unlikely]]
    checkHardwareResult(HardwareOperation::ToSingle, a.value, 0);
  return s;
}
inline std::int64_t roundToInt64(HardwareExtendedReal a) { return __builtin_llrintl(a.value); }
inline std::int64_t truncateToInt64(HardwareExtendedReal a) {
  return static_cast<std::int64_t>(a.value);
}
inline bool isNaN(HardwareExtendedReal a) { return __builtin_isnan(a.value); }
inline bool isInfinite(HardwareExtendedReal a) { return __builtin_isinf(a.value); }
inline bool isZeroOrDenormal(HardwareExtendedReal a) {
  return __builtin_fabsl(a.value) < LDBL_MIN;
}
inline bool signBit(HardwareExtendedReal a) { return __builtin_signbit(a.value); }

static_assert(ExtendedReal<HardwareExtendedReal>);

}  // namespace numeric
