// sine and cosine made of doubles: one argument, and the eight lanes in each vector code, both
// one call after another (throughput) and each call waiting for the one before (latency, as
// in a frame).
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "numeric/sine_cosine.h"

namespace {

using numeric::SineCosineCode;
using numeric::SineCosineLanes;

constexpr int kArguments = 1024;

// Arguments like the program's phases: from 0 to a few hundred radians.
std::array<double, kArguments> phases() {
  std::mt19937 generator(4);
  std::uniform_real_distribution<float> phase(0.0f, 300.0f);
  std::array<double, kArguments> values;
  for (double& v : values) v = phase(generator);
  return values;
}

class CodeChoice {
 public:
  CodeChoice(benchmark::State& state, SineCosineCode code) : chosen_(numeric::sineCosineCode()) {
    if (!numeric::chooseSineCosineCode(code)) state.SkipWithError("not on this processor");
  }
  ~CodeChoice() { numeric::chooseSineCosineCode(chosen_); }

 private:
  SineCosineCode chosen_;
};

// One argument: with the fused multiply-subtract (Avx2, Avx512) or without (Generic).
void SineOrCosineOfDoubles(benchmark::State& state, SineCosineCode code) {
  const CodeChoice choice(state, code);
  const auto x = phases();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(numeric::sineOrCosine({x[i], 0}, (i & 1) != 0));
    i = (i + 1) & (kArguments - 1);
  }
}
BENCHMARK_CAPTURE(SineOrCosineOfDoubles, Generic, SineCosineCode::Generic);
BENCHMARK_CAPTURE(SineOrCosineOfDoubles, Avx512, SineCosineCode::Avx512);

// The frame's six: four cosines and two sines, two lanes unused.
void SixSinesAndCosines(benchmark::State& state, SineCosineCode code) {
  const CodeChoice choice(state, code);
  const auto x = phases();
  int i = 0;
  for (auto _ : state) {
    SineCosineLanes lanes;
    for (int j = 0; j < 6; ++j) lanes.hi[j] = x[(i + j) & (kArguments - 1)];
    lanes.cosine = 0b101011;
    numeric::evaluateSineCosine(lanes);
    benchmark::DoNotOptimize(lanes);
    i = (i + 6) & (kArguments - 1);
  }
}

// Each call's arguments made from the results of the call before.
void SixSinesAndCosinesInTurn(benchmark::State& state, SineCosineCode code) {
  const CodeChoice choice(state, code);
  SineCosineLanes lanes;
  for (int j = 0; j < 6; ++j) lanes.hi[j] = j + 0.5;
  for (auto _ : state) {
    for (int j = 0; j < 6; ++j) lanes.hi[j] = lanes.hi[j] + 100.25;
    lanes.lo = {};
    lanes.cosine = 0b101011;
    numeric::evaluateSineCosine(lanes);
  }
  benchmark::DoNotOptimize(lanes);
}

BENCHMARK_CAPTURE(SixSinesAndCosines, Generic, SineCosineCode::Generic);
BENCHMARK_CAPTURE(SixSinesAndCosines, Avx2, SineCosineCode::Avx2);
BENCHMARK_CAPTURE(SixSinesAndCosines, Avx512, SineCosineCode::Avx512);
BENCHMARK_CAPTURE(SixSinesAndCosinesInTurn, Generic, SineCosineCode::Generic);
BENCHMARK_CAPTURE(SixSinesAndCosinesInTurn, Avx2, SineCosineCode::Avx2);
BENCHMARK_CAPTURE(SixSinesAndCosinesInTurn, Avx512, SineCosineCode::Avx512);

}  // namespace
