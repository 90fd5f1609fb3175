#include "numeric/software_extended_real.h"

#include "runtime/run_time_errors.h"

namespace numeric {

SoftwareArithmeticState softwareArithmetic;

namespace software {

void raisePendingConditions(unsigned conditions) {
  softwareArithmetic.pendingConditions = 0;
  if (conditions & kDivisionByZeroCondition) runtime::raiseRunTimeError(runtime::kDivisionByZero);
  runtime::raiseRunTimeError(runtime::kOverflow);
}

}  // namespace software
}  // namespace numeric
