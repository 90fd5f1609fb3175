#include "numeric/hardware_extended_real.h"

#include "errors/run_time_errors.h"

namespace numeric {
namespace {

#if SMEAR_HAVE_X87_EXTENDED
// Clear the division-by-zero flag alone, once `after` has been computed.
template <class T>
void forgetDivisionByZero(const T& after) {
  // The environment as the coprocessor stores it: control, status and tag words in the low
  // halves of the first three slots, then the pointers to the last instruction and operand.
  std::uint32_t environment[7];
  asm volatile("fnstenv %0" : "=m"(environment) : "m"(after));
  environment[1] &= ~std::uint32_t{kX87ZeroDivide};
  asm volatile("fldenv %0" : : "m"(environment));
}
#endif

}  // namespace

HardwareExtendedReal divideByZero(HardwareExtendedReal a, HardwareExtendedReal b) {
#if SMEAR_HAVE_X87_EXTENDED
  std::uint16_t before;
  // Read before the division: as far as the compiler knows, this may change the dividend.
  asm volatile("fnstsw %0" : "=am"(before), "+m"(a.value));
  const HardwareExtendedReal quotient{a.value / b.value};
  // After another failure the error is "Overflow", whatever follows; a division by zero that
  // came first keeps its flag.
  if ((before & (kX87Invalid | kX87Overflow)) != 0 && (before & kX87ZeroDivide) == 0) {
    forgetDivisionByZero(quotient);
  }
  return quotient;
#else
  return {a.value / b.value};
#endif
}

void raisePendingHardwareCondition() {
  const int marker = 0;
  const std::uint16_t status = x87StatusAfter(marker);
  discardPendingConditions(HardwareExtendedReal{});
  if (status & kX87ZeroDivide) errors::raiseRunTimeError(errors::kDivisionByZero);
  errors::raiseRunTimeError(errors::kOverflow);
}

}  // namespace numeric
