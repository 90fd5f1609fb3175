#pragma once
#include "numeric/hardware_extended_real.h"
#include "numeric/numeric_state.h"

namespace numeric {

// Run `body` with the extended real of the arithmetic chosen at start-up: body receives a
// value of that type as a tag (`[](auto tag) { using R = decltype(tag); ... }`). Code that is
// written once for any ExtendedReal is instantiated for each arithmetic, and the choice costs
// one branch where the work starts, not one per operation.
template <class Body>
decltype(auto) withArithmetic(Body&& body) {
  return body(HardwareExtendedReal{});
}

}  // namespace numeric
