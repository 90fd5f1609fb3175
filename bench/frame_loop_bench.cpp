// Frames as the program's loop runs them: each frame, then the keyboard polled, its empty
// string taken into the key variable and compared with the empty literal, which stand between
// one frame's drawing and the next one's arithmetic as they do in the program.
#include <benchmark/benchmark.h>

#include "fake_host.h"
#include "keyboard/keyboard_input.h"
#include "numeric/hardware_extended_real.h"
#include "numeric/numeric_state.h"
#include "numeric/string_value.h"
#include "smear/smear_program.h"

namespace {

void FramesOfTheLoop(benchmark::State& state, numeric::ArithmeticPath path) {
  // The fill borrows the free part of the strings.
  testing_support::startInMode12(testing_support::freshQuietHost(), 32768);
  numeric::state.arithmetic = path;
  smear::clearVariables();
  const numeric::StringValue empty = numeric::literalString("");
  for (auto _ : state) {
    smear::drawFrame();
    numeric::assignString(smear::state.keyText, keyboard::pollKey());
    const auto ordering = numeric::compareStrings(smear::state.keyText.value(), empty);
    benchmark::DoNotOptimize(ordering);
  }
  if (smear::state.keyText.value().length != 0) state.SkipWithError("a key came in");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(FramesOfTheLoop, Soft, numeric::ArithmeticPath::Software);
#if SMEAR_HAVE_X87_EXTENDED
BENCHMARK_CAPTURE(FramesOfTheLoop, Hard, numeric::ArithmeticPath::Hardware);
#endif

}  // namespace
