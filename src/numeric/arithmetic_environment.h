#pragma once
#include <cstdint>
#include <string>

#include "numeric/numeric_state.h"

namespace numeric {

// Whether this machine's long double is the 80-bit extended real, computing with the full
// 64-bit significand and rounding to nearest with ties to even. Empty when it is; otherwise a
// sentence that says what is wrong.
std::string hardwareExtendedProblem();

// Start the numeric services for the whole run: choose the arithmetic and set the environment
// (full precision, round to nearest). The software arithmetic is chosen when asked for, and
// also whenever hardwareExtendedProblem() finds the coprocessor's unusable.
void startNumericServices(ArithmeticPath path);

// What of the arithmetic environment a thread holds in its own registers: the coprocessor's
// control word (precision, rounding) and that of the processor's other floating-point unit,
// whose doubles sine and cosine are made of. Another thread that is to compute as the
// program's does takes them over.
struct ArithmeticControls {
  std::uint16_t coprocessor = 0;
  std::uint32_t vectors = 0;
  friend bool operator==(const ArithmeticControls&, const ArithmeticControls&) = default;
};
ArithmeticControls arithmeticControls();
void adoptArithmeticControls(const ArithmeticControls& controls);

// Put the arithmetic environment back to its start-up state (after an interrupted operation).
void resetArithmeticEnvironment();

}  // namespace numeric
