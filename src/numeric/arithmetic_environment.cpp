#include "numeric/arithmetic_environment.h"

#include <cfenv>
#include <cfloat>
#include <cstdint>

#include "numeric/hardware_extended_real.h"
#include "numeric/software_extended_real.h"

namespace numeric {

NumericState state;

std::string hardwareExtendedProblem() {
#if SMEAR_HAVE_X87_EXTENDED
  if (LDBL_MANT_DIG != 64) return "long double does not have a 64-bit significand";
  if (std::fegetround() != FE_TONEAREST) return "the rounding mode is not round-to-nearest";
  // A coprocessor set to a shorter precision, or a compiler that evaluates in another format,
  // loses the low bits of these sums.
  volatile long double one = 1.0L;
  volatile long double bit63 = 0x1p-63L;
  volatile long double bit64 = 0x1p-64L;
  if (one + bit63 == one) return "the coprocessor does not compute with 64 significant bits";
  if (one + bit64 != one) return "extended sums are not rounded to 64 significant bits";
  if ((one + bit63) + bit64 != one + 0x1p-62L) return "extended ties are not rounded to even";
  return "";
#else
  return "this processor has no 80-bit extended real";
#endif
}

void startNumericServices(ArithmeticPath path) {
  resetArithmeticEnvironment();
  // Where the coprocessor's arithmetic is missing or not exact, ours takes its place.
  if (path == ArithmeticPath::Hardware && !hardwareExtendedProblem().empty()) {
    path = ArithmeticPath::Software;
  }
  state.arithmetic = path;
}

ArithmeticControls arithmeticControls() {
  ArithmeticControls c;
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("fnstcw %0" : "=m"(c.coprocessor));
  asm volatile("stmxcsr %0" : "=m"(c.vectors));
#endif
  return c;
}

void adoptArithmeticControls(const ArithmeticControls& controls) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("fldcw %0" : : "m"(controls.coprocessor));
  asm volatile("ldmxcsr %0" : : "m"(controls.vectors));
#else
  (void)controls;
#endif
}

void resetArithmeticEnvironment() {
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
  softwareArithmetic = SoftwareArithmeticState{};
}

}  // namespace numeric
