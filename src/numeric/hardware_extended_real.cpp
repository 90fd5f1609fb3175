#include "numeric/hardware_extended_real.h"

#include "runtime/run_time_errors.h"

namespace numeric {

void raisePendingHardwareCondition() {
  const int marker = 0;
  const std::uint16_t status = x87StatusAfter(marker);
  discardPendingConditions(HardwareExtendedReal{});
  if (status & 0x0004) runtime::raiseRunTimeError(runtime::kDivisionByZero);  // ZE
  runtime::raiseRunTimeError(runtime::kOverflow);
}

}  // namespace numeric
