// The end of every frame, when no key is pressed: the keyboard polled, its empty string taken
// into the key variable and compared with the empty literal.
#include <benchmark/benchmark.h>

#include "fake_host.h"
#include "keyboard/keyboard_input.h"
#include "numeric/string_value.h"

namespace {

void KeyPolledAndKept(benchmark::State& state) {
  testing_support::startInMode12(testing_support::freshQuietHost());
  const numeric::StringValue empty = numeric::literalString("");
  numeric::StringVariable key;
  for (auto _ : state) {
    numeric::assignString(key, keyboard::pollKey());
    const auto ordering = numeric::compareStrings(key.value(), empty);
    benchmark::DoNotOptimize(ordering);
  }
  if (key.value().length != 0) state.SkipWithError("a key came in");
}
BENCHMARK(KeyPolledAndKept);

// The same string work without the keyboard.
void EmptyTemporaryKept(benchmark::State& state) {
  testing_support::startInMode12(testing_support::freshQuietHost());
  const numeric::StringValue empty = numeric::literalString("");
  numeric::StringVariable key;
  for (auto _ : state) {
    numeric::assignString(key, numeric::makeTemporary(0));
    const auto ordering = numeric::compareStrings(key.value(), empty);
    benchmark::DoNotOptimize(ordering);
  }
}
BENCHMARK(EmptyTemporaryKept);

}  // namespace
