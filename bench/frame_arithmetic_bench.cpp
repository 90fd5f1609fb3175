// The arithmetic a frame does ahead of its drawing, as the program does it (its six sines and
// cosines all at once), on each arithmetic.
#include <benchmark/benchmark.h>

#include "fake_host.h"
#include "numeric/hardware_extended_real.h"
#include "numeric/numeric_state.h"
#include "smear/smear_program.h"

namespace {

void ProgramFrameArithmetic(benchmark::State& state, numeric::ArithmeticPath path) {
  // Powered on afresh: the random numbers from their start.
  testing_support::powerOnReportingToStream(testing_support::freshQuietHost());
  numeric::state.arithmetic = path;
  smear::clearVariables();
  for (auto _ : state) {
    smear::frameArithmetic();
    // Keep the phases where the program spends its first thousands of frames.
    if (smear::state.phase[0] > 1000.0f) smear::state.phase = {};
  }
  benchmark::DoNotOptimize(smear::state);
}

BENCHMARK_CAPTURE(ProgramFrameArithmetic, Soft, numeric::ArithmeticPath::Software);
#if SMEAR_HAVE_X87_EXTENDED
BENCHMARK_CAPTURE(ProgramFrameArithmetic, Hard, numeric::ArithmeticPath::Hardware);
#endif

}  // namespace
