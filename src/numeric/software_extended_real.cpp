/*
 * Turns the condition bits of failed software arithmetic into a single run-time error.
 */
#include "numeric/software_extended_real.h"

#include "errors/run_time_errors.h"

namespace numeric {

namespace software {

void raisePendingConditions(unsigned conditions) {
  // Cleared before raising, as control does not come back; flags left set would fail the next
  // checked conversion.
  softwareArithmetic.pendingConditions = 0;
  if (conditions & kDivisionByZeroCondition) errors::raiseRunTimeError(errors::kDivisionByZero);
  errors::raiseRunTimeError(errors::kOverflow);
}

}  // namespace software
}  // namespace numeric
