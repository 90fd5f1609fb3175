/*
 * Keeps one shared NumericState that nextRandom advances in place, so resetting randomState
 * replays the same numbers.
 */
#pragma once
#include <cstdint>

namespace numeric {

enum class ArithmeticPath { Hardware, Software };

struct NumericState {
  static constexpr std::uint32_t kInitialRandomState = 327680;  // 0x050000
  std::uint32_t randomState = kInitialRandomState;
  ArithmeticPath arithmetic = ArithmeticPath::Hardware;
};

extern NumericState state;

}  // namespace numeric
