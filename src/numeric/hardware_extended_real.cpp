#include "numeric/hardware_extended_real.h"

#include <cfenv>

#include "runtime/run_time_errors.h"

namespace numeric {

void checkHardwareResult(HardwareOperation operation, long double a, long double b) {
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile long double x = a;
  volatile long double y = b;
  volatile long double r = 0;
  volatile Single s = 0;
  switch (operation) {
    case HardwareOperation::Add: r = x + y; break;
    case HardwareOperation::Subtract: r = x - y; break;
    case HardwareOperation::Multiply: r = x * y; break;
    case HardwareOperation::Divide: r = x / y; break;
    case HardwareOperation::SquareRoot: r = __builtin_sqrtl(x); break;
    case HardwareOperation::ToSingle: s = static_cast<Single>(x); break;
  }
  (void)r;
  (void)s;
  const int raised = std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO);
  std::feclearexcept(FE_ALL_EXCEPT);
  if (raised & FE_DIVBYZERO) runtime::raiseRunTimeError(runtime::kDivisionByZero);
  if (raised & (FE_INVALID | FE_OVERFLOW)) runtime::raiseRunTimeError(runtime::kOverflow);
}

}  // namespace numeric
