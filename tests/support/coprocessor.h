#pragma once
// The coprocessor's side of the comparisons with the software arithmetic: a value held in it
// and its bits, and its sticky flags cleared and read as the software arithmetic's conditions.
#include <cfenv>

#include "numeric/hardware_extended_real.h"
#include "numeric/software_extended_real.h"

#if SMEAR_HAVE_X87_EXTENDED

namespace testing_support {

inline long double hardware(numeric::ExtendedBits b) {
  return numeric::HardwareExtendedReal::fromBits(b).value;
}
inline numeric::ExtendedBits bitsOf(long double v) {
  return numeric::HardwareExtendedReal{v}.bits();
}

inline void clearFlags() {
  std::feclearexcept(FE_ALL_EXCEPT);
}
// The conditions raised since the flags were last cleared.
inline unsigned readFlags() {
  namespace sw = numeric::software;
  const int raised = std::fetestexcept(FE_ALL_EXCEPT);
  unsigned c = 0;
  if (raised & FE_INVALID) c |= sw::kInvalidCondition;
  if (raised & FE_DIVBYZERO) c |= sw::kDivisionByZeroCondition;
  if (raised & FE_OVERFLOW) c |= sw::kOverflowCondition;
  if (raised & FE_UNDERFLOW) c |= sw::kUnderflowCondition;
  if (raised & FE_INEXACT) c |= sw::kInexactCondition;
  return c;
}

}  // namespace testing_support

#endif
