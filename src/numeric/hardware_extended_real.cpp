#include "numeric/hardware_extended_real.h"

#include <cfenv>

#include "runtime/run_time_errors.h"

namespace numeric {

void raisePendingHardwareCondition() {
  const int raised = std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO);
  std::feclearexcept(FE_ALL_EXCEPT);
  if (raised & FE_DIVBYZERO) runtime::raiseRunTimeError(runtime::kDivisionByZero);
  runtime::raiseRunTimeError(runtime::kOverflow);
}

}  // namespace numeric
