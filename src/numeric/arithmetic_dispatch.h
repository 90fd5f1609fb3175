#pragma once
#include "numeric/hardware_extended_real.h"
#include "numeric/numeric_state.h"
#include "numeric/software_extended_real.h"

namespace numeric {

// Run `body` with the extended real of the arithmetic chosen at start-up: body receives a
// value of that type as a tag (`[](auto tag) { using R = decltype(tag); ... }`). Code that is
// written once for any ExtendedReal is instantiated for each arithmetic, and the choice costs
// one branch where the work starts, not one per operation. Without the 80-bit coprocessor
// format only the software arithmetic exists.
template <class Body>
decltype(auto) withArithmetic(Body&& body) {
#if SMEAR_HAVE_X87_EXTENDED
  if (state.arithmetic == ArithmeticPath::Hardware) return body(HardwareExtendedReal{});
#endif
  return body(SoftwareExtendedReal{});
}

}  // namespace numeric
