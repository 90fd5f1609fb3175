// The software extended arithmetic against the coprocessor's: each operation, sine and cosine,
// the arithmetic of one frame, and whole frames.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "display/argument_list.h"
#include "display/screen_mode.h"
#include "fake_host.h"
#include "numeric/hardware_extended_real.h"
#include "numeric/numeric_state.h"
#include "numeric/random.h"
#include "numeric/software_extended_real.h"
#include "numeric/string_value.h"
#include "numeric/trigonometry.h"
#include "smear/smear_program.h"

namespace {

using numeric::ExtendedBits;
using numeric::Single;
using Soft = numeric::SoftwareExtendedReal;
#if SMEAR_HAVE_X87_EXTENDED
using Hard = numeric::HardwareExtendedReal;
#endif

// A power of two, because the loops wrap their index with a mask: 1023 + 1 = 1024, and 1024 & 1023
// = 0. With another count the mask would skip some operands.
constexpr int kOperands = 1024;

// Normal operands between 1/4 and 4, as the program's are, with either sign.
template <class R>
std::array<R, kOperands> operands(std::uint64_t seed) {
  // The seed alone fixes the sequence, so the software and hardware types get the same bit
  // patterns and their figures can be compared.
  std::mt19937_64 generator(seed);
  std::array<R, kOperands> values;
  for (R& v : values) {
    // The exponent's bias is 0x3FFF, so 0x3FFD to 0x4000 stand for 2^-2 to 2^1. With a significand
    // from 1 to just under 2, zero, infinity and NaN cannot occur.
    const auto exponent = static_cast<std::uint16_t>(0x3FFD + generator() % 4);
    const std::uint16_t sign = (generator() & 1) ? 0x8000 : 0;
    // The format stores its leading 1 explicitly as bit 63 of the significand; with that bit clear
    // the pattern would not be a normal number.
    v = R::fromBits(ExtendedBits{static_cast<std::uint16_t>(sign | exponent),
                                 generator() | 0x8000000000000000ULL});
  }
  return values;
}

// The operands are made before the loop, outside the timing. Two seeds keep a and b apart: with
// the same one, every quotient would be 1 and every comparison false.
template <class R, class Operation>
void binary(benchmark::State& state, Operation operation) {
  const auto a = operands<R>(1);
  const auto b = operands<R>(2);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(operation(a[i], b[i]));
    i = (i + 1) & (kOperands - 1);
  }
}

template <class R, class Operation>
void unary(benchmark::State& state, Operation operation) {
  const auto a = operands<R>(3);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(operation(a[i]));
    i = (i + 1) & (kOperands - 1);
  }
}

template <class R>
void Add(benchmark::State& state) {
  binary<R>(state, [](R a, R b) { return a + b; });
}
template <class R>
void Multiply(benchmark::State& state) {
  binary<R>(state, [](R a, R b) { return a * b; });
}
// No divisor is zero, as operands() yields no magnitude below 1/4.
template <class R>
void Divide(benchmark::State& state) {
  binary<R>(state, [](R a, R b) { return a / b; });
}
template <class R>
void Less(benchmark::State& state) {
  binary<R>(state, [](R a, R b) { return a < b; });
}
// About half the operands are negative, so the sign is taken off first; the figure includes that
// step.
template <class R>
void SquareRoot(benchmark::State& state) {
  unary<R>(state, [](R a) { return squareRoot(absoluteValue(a)); });
}
template <class R>
void ToSingle(benchmark::State& state) {
  unary<R>(state, [](R a) { return toSingle(a); });
}
// The operand is brought to single first, so the figure holds both conversions; ToSingle shows the
// share of the first.
template <class R>
void FromSingle(benchmark::State& state) {
  unary<R>(state, [](R a) { return R::fromSingle(toSingle(a)); });
}
template <class R>
void RoundToInt64(benchmark::State& state) {
  unary<R>(state, [](R a) { return roundToInt64(a); });
}

// Arguments like the program's phases: from 0 to a few hundred radians.
template <class R>
std::array<R, kOperands> phases() {
  std::mt19937 generator(4);
  std::uniform_real_distribution<float> phase(0.0f, 300.0f);
  std::array<R, kOperands> values;
  for (R& v : values) v = R::fromSingle(phase(generator));
  return values;
}

// Has its own loop because unary() would feed it magnitudes below 4, while 300 radians are nearly
// 48 turns.
template <class R>
void Sine(benchmark::State& state) {
  const auto x = phases<R>();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(numeric::sine(x[i]));
    i = (i + 1) & (kOperands - 1);
  }
}
template <class R>
void Cosine(benchmark::State& state) {
  const auto x = phases<R>();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(numeric::cosine(x[i]));
    i = (i + 1) & (kOperands - 1);
  }
}

// The arithmetic of one frame without its drawing: the phases, the amplitudes, the blob, its
// colour and radius, the block's corners.
template <class R>
void FrameArithmetic(benchmark::State& state) {
  // Powered on afresh: the random numbers from their start.
  testing_support::powerOnReportingToStream(testing_support::freshQuietHost());
  std::array<Single, 4> phase{};
  const R c0_1 = R::fromSingle(0.1f), c200 = R::fromSingle(200.0f), c15 = R::fromSingle(15.0f);
  const R c10 = R::fromSingle(10.0f), c1 = R::fromSingle(1.0f), c50 = R::fromSingle(50.0f);
  for (auto _ : state) {
    // A frame takes six random numbers in a fixed order: four for the phases, then colour, then
    // radius. Each sum is rounded to single, and the next frame starts from the rounded phase.
    for (Single& p : phase)
      p = toSingle(R::fromSingle(numeric::nextRandom()) * c0_1 + R::fromSingle(p));
    const Single ampY = toSingle(absoluteValue(numeric::cosine(R::fromSingle(phase[0])) * c200));
    const Single ampX = toSingle(absoluteValue(numeric::cosine(R::fromSingle(phase[1])) * c200));
    const R s3 = numeric::sine(R::fromSingle(phase[3]));
    const R c2 = numeric::cosine(R::fromSingle(phase[2]));
    // A sine is at most 1 in magnitude and an amplitude at most 200, so the blob stays between 0
    // and 400 on each axis. Only the finished sum is rounded to single.
    const Single blobX = toSingle(s3 * R::fromSingle(ampX) + c200);
    const Single blobY = toSingle(c2 * R::fromSingle(ampY) + c200);
    const Single color = toSingle(R::fromSingle(numeric::nextRandom()) * c15);
    const Single radius = toSingle(R::fromSingle(numeric::nextRandom()) * c10 + c1);
    // The same phase, 0.1 further on. A sine changes by no more than its argument does, so the
    // target lies at most about 200 * 0.1 = 20 from the blob on each axis.
    const Single targetX =
        toSingle(numeric::sine(R::fromSingle(phase[3]) + c0_1) * R::fromSingle(ampX) + c200);
    const Single targetY =
        toSingle(numeric::cosine(R::fromSingle(phase[2]) + c0_1) * R::fromSingle(ampY) + c200);
    const Single cornerX = toSingle(R::fromSingle(blobX) + c50);
    const Single cornerY = toSingle(R::fromSingle(blobY) + c50);
    benchmark::DoNotOptimize(color);
    benchmark::DoNotOptimize(radius);
    benchmark::DoNotOptimize(targetX);
    benchmark::DoNotOptimize(targetY);
    benchmark::DoNotOptimize(cornerX);
    benchmark::DoNotOptimize(cornerY);
    // Keep the phases where the program spends its first thousands of frames.
    if (phase[0] > 1000.0f) phase = {};
  }
}

// Whole frames, drawing included, with the arithmetic of the argument.
void Frames(benchmark::State& state, numeric::ArithmeticPath path) {
  // The fill borrows the free part of the strings.
  testing_support::startInMode12(testing_support::freshQuietHost(), 32768);
  // Chosen at run time through shared state, whereas the templates above fix the arithmetic by
  // type.
  numeric::state.arithmetic = path;
  for (auto _ : state) smear::drawFrame();
  state.SetItemsProcessed(state.iterations());
}
void SoftwareFrames(benchmark::State& state) {
  Frames(state, numeric::ArithmeticPath::Software);
}
BENCHMARK(SoftwareFrames);

BENCHMARK(Add<Soft>);
BENCHMARK(Multiply<Soft>);
BENCHMARK(Divide<Soft>);
BENCHMARK(Less<Soft>);
BENCHMARK(SquareRoot<Soft>);
BENCHMARK(ToSingle<Soft>);
BENCHMARK(FromSingle<Soft>);
BENCHMARK(RoundToInt64<Soft>);
BENCHMARK(Sine<Soft>);
BENCHMARK(Cosine<Soft>);
BENCHMARK(FrameArithmetic<Soft>);

#if SMEAR_HAVE_X87_EXTENDED
// Compiled only where the hardware type exists; the list below repeats the software one, so that
// every figure has its counterpart.
void HardwareFrames(benchmark::State& state) {
  Frames(state, numeric::ArithmeticPath::Hardware);
}
BENCHMARK(HardwareFrames);

BENCHMARK(Add<Hard>);
BENCHMARK(Multiply<Hard>);
BENCHMARK(Divide<Hard>);
BENCHMARK(Less<Hard>);
BENCHMARK(SquareRoot<Hard>);
BENCHMARK(ToSingle<Hard>);
BENCHMARK(FromSingle<Hard>);
BENCHMARK(RoundToInt64<Hard>);
BENCHMARK(Sine<Hard>);
BENCHMARK(Cosine<Hard>);
BENCHMARK(FrameArithmetic<Hard>);
#endif

}  // namespace
