#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "numeric/bit_cast.h"
#include "numeric/extended_real.h"

namespace numeric {

#if defined(__x86_64__) || defined(__i386__)
#define SMEAR_HAVE_X87_EXTENDED 1
#else
#define SMEAR_HAVE_X87_EXTENDED 0
#endif

// The coprocessor notes an invalid operation, an overflow or a division by zero in the sticky
// flags of its status word. They are looked at where a result leaves the extended format (it is
// stored as a Single or converted to an integer), which every result of the program does before
// anything can see it: a condition is raised at the latest there, without a test per
// operation. Raises error 11 for a division by zero, else error 6, and clears the flags. Only
// the coprocessor's own flags count: the processor's other floating-point unit keeps flags of
// its own, which the program's arithmetic never sets.
[[noreturn]] void raisePendingHardwareCondition();

inline constexpr std::uint16_t kX87Invalid = 0x0001;     // IE
inline constexpr std::uint16_t kX87ZeroDivide = 0x0004;  // ZE
inline constexpr std::uint16_t kX87Overflow = 0x0008;    // OE
inline constexpr std::uint16_t kX87ErrorFlags = kX87Invalid | kX87ZeroDivide | kX87Overflow;

// The status word, read after `after` has been computed.
template <class T>
inline std::uint16_t x87StatusAfter(const T& after) {
#if SMEAR_HAVE_X87_EXTENDED
  std::uint16_t status;
  asm volatile("fnstsw %0" : "=am"(status) : "m"(after));
  return status;
#else
  (void)after;
  return 0;
#endif
}

// Raise a condition the coprocessor has noted, if any.
inline void checkHardwareConditions() {
  const int marker = 0;
  if (x87StatusAfter(marker) & kX87ErrorFlags) [[unlikely]]
    raisePendingHardwareCondition();
}

// The coprocessor's extended real: long double on x86.
struct HardwareExtendedReal {
  // A value lives in the coprocessor's registers: passed to a call, or converted to an
  // integer and back, it makes a slow trip through memory.
  static constexpr bool kInCoprocessorRegisters = true;
  long double value;

  static HardwareExtendedReal fromSingle(Single s) { return {static_cast<long double>(s)}; }
  static HardwareExtendedReal fromDouble(double d) { return {static_cast<long double>(d)}; }
  static HardwareExtendedReal fromInteger(std::int64_t n) { return {static_cast<long double>(n)}; }
#if SMEAR_HAVE_X87_EXTENDED
  static constexpr HardwareExtendedReal fromBits(ExtendedBits bits) {
    struct Layout {
      std::uint64_t significand;
      std::uint16_t signExponent;
      std::uint16_t padding[3];
    };
    static_assert(sizeof(Layout) == sizeof(long double));
    return {bitCast<long double>(Layout{bits.significand, bits.signExponent, {0, 0, 0}})};
  }
#else
  // Without the coprocessor's format this type is never chosen at start-up; the bits land in
  // whatever long double is here, which is no constant a compiler could fold.
  static HardwareExtendedReal fromBits(ExtendedBits bits) {
    long double v = 0;
    std::memcpy(&v, &bits.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &bits.signExponent, 2);
    return {v};
  }
#endif
  ExtendedBits bits() const {
    ExtendedBits b;
    std::memcpy(&b.significand, &value, 8);
    std::memcpy(&b.signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    return b;
  }
};

inline HardwareExtendedReal operator+(HardwareExtendedReal a, HardwareExtendedReal b) {
  return {a.value + b.value};
}
inline HardwareExtendedReal operator-(HardwareExtendedReal a, HardwareExtendedReal b) {
  return {a.value - b.value};
}
inline HardwareExtendedReal operator*(HardwareExtendedReal a, HardwareExtendedReal b) {
  return {a.value * b.value};
}
// A division by zero, which notes its condition only when nothing has failed since the flags
// were cleared: the flags keep no order, and the first failing operation decides the error.
[[gnu::cold]] HardwareExtendedReal divideByZero(HardwareExtendedReal a, HardwareExtendedReal b);

inline HardwareExtendedReal operator/(HardwareExtendedReal a, HardwareExtendedReal b) {
  if (b.value == 0) [[unlikely]]
    return divideByZero(a, b);
  return {a.value / b.value};
}
inline HardwareExtendedReal operator-(HardwareExtendedReal a) {
  return {-a.value};
}
// The ordered relations note an invalid operation for any NaN, as the coprocessor's ordered
// comparison does. GCC compiles them to that comparison; clang to the quiet one, which notes
// nothing for a quiet NaN, so under clang the instruction is written out.
inline bool operator<(HardwareExtendedReal a, HardwareExtendedReal b) {
#if SMEAR_HAVE_X87_EXTENDED && defined(__clang__)
  bool less;  // b above a; an unordered pair sets the carry, so it is not
  asm("fcomi %%st(1), %%st\n\tseta %0" : "=r"(less) : "t"(b.value), "u"(a.value) : "cc");
  return less;
#else
  return a.value < b.value;
#endif
}
inline bool operator<=(HardwareExtendedReal a, HardwareExtendedReal b) {
#if SMEAR_HAVE_X87_EXTENDED && defined(__clang__)
  bool lessOrEqual;
  asm("fcomi %%st(1), %%st\n\tsetae %0" : "=r"(lessOrEqual) : "t"(b.value), "u"(a.value) : "cc");
  return lessOrEqual;
#else
  return a.value <= b.value;
#endif
}
inline bool operator==(HardwareExtendedReal a, HardwareExtendedReal b) {
  return a.value == b.value;
}
inline HardwareExtendedReal absoluteValue(HardwareExtendedReal a) {
  return {__builtin_fabsl(a.value)};
}
inline HardwareExtendedReal squareRoot(HardwareExtendedReal a) {
#if SMEAR_HAVE_X87_EXTENDED
  // The instruction itself: the library's wrapper would handle a negative argument its own way.
  long double v = a.value;
  asm("fsqrt" : "+t"(v));
  return {v};
#else
  return {__builtin_sqrtl(a.value)};
#endif
}
inline void exactSquare(HardwareExtendedReal a, HardwareExtendedReal& h, HardwareExtendedReal& l) {
  dekkerSquare(a, h, l);
}
inline Single toSingleDeferred(HardwareExtendedReal a) {
  return static_cast<Single>(a.value);
}
inline Single toSingle(HardwareExtendedReal a) {
  const Single s = toSingleDeferred(a);
  if (x87StatusAfter(s) & kX87ErrorFlags) [[unlikely]]
    raisePendingHardwareCondition();
  return s;
}
inline std::int64_t roundToInt64Deferred(HardwareExtendedReal a) {
#if SMEAR_HAVE_X87_EXTENDED
  // fistp rounds in the coprocessor's rounding mode, to nearest with ties to even.
  std::int64_t n;
  asm("fistpll %0" : "=m"(n) : "t"(a.value) : "st");
#else
  const std::int64_t n = __builtin_llrintl(a.value);
#endif
  return n;
}
inline std::int64_t roundToInt64(HardwareExtendedReal a) {
  const std::int64_t n = roundToInt64Deferred(a);
  if (x87StatusAfter(n) & kX87ErrorFlags) [[unlikely]]
    raisePendingHardwareCondition();
  return n;
}
inline void settlePendingConditions(HardwareExtendedReal) {
  checkHardwareConditions();
}
template <class T>
inline bool conditionsPending(HardwareExtendedReal, const T& results) {
#if SMEAR_HAVE_X87_EXTENDED
  std::uint16_t status;
  asm volatile("fnstsw %0" : "=am"(status) : "m"(results) : "memory");
  return (status & kX87ErrorFlags) != 0;
#else
  (void)results;
  return false;
#endif
}
inline void discardPendingConditions(HardwareExtendedReal) {
#if SMEAR_HAVE_X87_EXTENDED
  asm volatile("fnclex");
#endif
}
inline std::int64_t truncateToInt64(HardwareExtendedReal a) {
  const auto n = static_cast<std::int64_t>(a.value);
  if (x87StatusAfter(n) & kX87ErrorFlags) [[unlikely]]
    raisePendingHardwareCondition();
  return n;
}
inline bool isNaN(HardwareExtendedReal a) {
  return __builtin_isnan(a.value);
}
inline bool isInfinite(HardwareExtendedReal a) {
  return __builtin_isinf(a.value);
}
inline bool isZeroOrDenormal(HardwareExtendedReal a) {
  return absoluteValue(a) < HardwareExtendedReal{LDBL_MIN};
}
inline bool signBit(HardwareExtendedReal a) {
  return __builtin_signbit(a.value);
}

static_assert(ExtendedReal<HardwareExtendedReal>);

}  // namespace numeric
