/*
 * Checks the arithmetic layer: the random generator, rounding to 16 and 32 bits, the run-time
 * errors that arithmetic conditions raise, and sine and cosine. Each test powers on a fake host
 * first, so that a run-time error comes back as an exit status from exitStatusOf, with its message
 * in host.output, where -1 means that the code returned normally. Operands pass through a volatile
 * so that the arithmetic happens at run time. Sine and cosine are measured against quadruple
 * precision, and near multiples of pi/2 the hardware and software arithmetics must also agree bit
 * for bit.
 */
#include <gtest/gtest.h>
#include <quadmath.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <random>

#include "errors/run_time_errors.h"
#include "fake_host.h"
#include "numeric/arithmetic_environment.h"
#include "numeric/hardware_extended_real.h"
#include "numeric/numeric_state.h"
#include "numeric/random.h"
#include "numeric/rounding.h"
#include "numeric/software_extended_real.h"
#include "numeric/trigonometry.h"

namespace {

using numeric::HardwareExtendedReal;
using R = HardwareExtendedReal;
using testing_support::exitStatusOf;

// GoogleTest builds a new fixture for each test, so the host and its output start afresh, and
// SetUp powers on before the body runs. The random sequence test relies on that, because it
// expects the generator at its fixed start.
class NumericTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::powerOnReportingToStream(host); }
  testing_support::FakeHost host;
};

// Through a volatile, so that the compiler cannot fold the arithmetic (and its conditions)
// away at compile time.
R ld(long double v) {
  volatile long double runtime = v;
  return R{runtime};
}

TEST_F(NumericTest, TheMachineComputesWithTheFullExtendedSignificand) {
  EXPECT_EQ(numeric::hardwareExtendedProblem(), "");
}

TEST_F(NumericTest, RandomSequenceFromTheFixedStart) {
  const std::uint32_t states[] = {11837123, 8949370, 9722709, 4858052, 5065847};
  for (std::uint32_t expected : states) {
    const numeric::Single r = numeric::nextRandom();
    EXPECT_EQ(numeric::state.randomState, expected);
    // The state has 24 bits, as many as a Single's significand, so converting it and dividing by
    // 2^24 are both exact and the comparison needs no tolerance.
    EXPECT_EQ(r, static_cast<float>(expected) / 16777216.0f);
  }
}

TEST_F(NumericTest, RandomNeverReachesOne) {
  // Starts at the largest state, whose quotient 16777215/16777216 is the Single just below 1. The
  // loop then makes 2^24 draws, as many as there are 24-bit states.
  numeric::state.randomState = 0xFFFFFF;
  for (int i = 0; i < (1 << 24); ++i) {
    const numeric::Single r = numeric::nextRandom();
    ASSERT_LT(r, 1.0f);
    ASSERT_EQ(r == 0.0f, numeric::state.randomState == 0);
  }
}

TEST_F(NumericTest, RoundToIntegerTiesGoToEven) {
  const struct {
    long double value;
    // The range is judged after rounding: -32768.5 ties to the even -32768 and is accepted, while
    // 32767.5 would tie to 32768 and is an overflow in the next test.
    int expected;
  } cases[] = {{0.5L, 0},          {1.5L, 2},           {2.5L, 2},          {14.5L, 14},
               {-2.5L, -2},        {7.5L, 8},           {8.5L, 8},          {-0.5L, 0},
               {32767.49L, 32767}, {-32768.5L, -32768}, {-32768.0L, -32768}};
  for (const auto& c : cases) {
    EXPECT_EQ(numeric::roundToInteger(ld(c.value)), c.expected) << static_cast<double>(c.value);
  }
}

TEST_F(NumericTest, RoundToIntegerOutsideTheRangeIsOverflow) {
  for (long double v : {32767.5L, -32768.51L, -32769.5L, 1e30L, __builtin_nanl("")}) {
    // Without this, the message of the previous value would satisfy the search below.
    host.output.clear();
    EXPECT_EQ(exitStatusOf([&] { numeric::roundToInteger(ld(v)); }), 6);
    EXPECT_NE(host.output.find("Overflow"), std::string::npos);
  }
}

TEST_F(NumericTest, ColourTiesOfTheProgramRoundToEven) {
  // nextRandom * 15 stored as a Single is exactly k + 0.5 for these states.
  const struct {
    std::uint32_t state;
    int expected;
  } cases[] = {{8388608, 8}, {16217975, 14}, {16217976, 14}};
  for (const auto& c : cases) {
    const float r = static_cast<float>(c.state) / 16777216.0f;
    // The store as a Single must come before the rounding to an integer. For state 16217976 the
    // product is 14.5 + 8/2^24, which lies halfway between two Singles and goes to the even one,
    // 14.5; that then rounds to 14. Rounded directly, the product would give 15.
    const float colour = numeric::toSingle(R::fromSingle(r) * R::fromSingle(15.0f));
    EXPECT_EQ(colour - std::floor(colour), 0.5f);
    EXPECT_EQ(numeric::roundToInteger(R::fromSingle(colour)), c.expected);
  }
}

// A condition is raised at the latest where the result leaves the extended format.
TEST_F(NumericTest, ArithmeticConditionsAreRunTimeErrors) {
  using numeric::toSingle;
  const long double big = 1e4000L;
  EXPECT_EQ(exitStatusOf([&] { toSingle(ld(big) * ld(big)); }), 6);
  EXPECT_EQ(exitStatusOf([&] { toSingle(ld(1) / ld(0)); }), 11);
  EXPECT_EQ(exitStatusOf([&] { toSingle(ld(0) / ld(0)); }), 6);
  EXPECT_EQ(exitStatusOf([&] { toSingle(squareRoot(ld(-1))); }), 6);
  // 1e39 fits the extended format easily; it is the narrowing to a Single, whose largest value is
  // about 3.4e38, that overflows.
  EXPECT_EQ(exitStatusOf([&] { toSingle(ld(1e39L)); }), 6);
  EXPECT_EQ(exitStatusOf([&] { numeric::roundToInteger(ld(big) * ld(big) * ld(0)); }), 6);
  // A condition noted in an intermediate result that is then discarded still counts.
  EXPECT_EQ(exitStatusOf([&] {
              // The volatile keeps the unused division from being dropped. Its condition stays
              // pending until toSingle, given a harmless 2, reports it.
              volatile long double lost = (ld(1) / ld(0)).value;
              (void)lost;
              toSingle(ld(2));
            }),
            11);
  // Underflow is silent: to a denormal or zero.
  EXPECT_EQ(exitStatusOf([&] { toSingle(ld(1e-4000L) * ld(1e-4000L)); }), -1);
  // 1e-50 lies below the smallest Single denormal, about 1.4e-45, and becomes zero; 1e-40 is still
  // representable as a denormal.
  EXPECT_EQ(toSingle(ld(1e-50L)), 0.0f);
  EXPECT_EQ(toSingle(ld(1e-40L)), 1e-40f);
}

// The coprocessor's conditions are its own: flags the processor's other floating-point unit
// keeps (here a division by zero in double precision) do not change the error.
TEST_F(NumericTest, OnlyTheCoprocessorsOwnConditionsCount) {
  volatile double one = 1.0, zero = 0.0;
  volatile double infinite = one / zero;
  (void)infinite;
  ASSERT_NE(std::fetestexcept(FE_DIVBYZERO), 0);  // the stale flag is there
  const long double big = 1e4000L;
  // The overflow must give 6; were the stale flag counted, a division by zero, 11, could be
  // reported instead.
  EXPECT_EQ(exitStatusOf([&] { numeric::toSingle(ld(big) * ld(big)); }), 6);
  EXPECT_NE(host.output.find("Overflow"), std::string::npos) << host.output;
  EXPECT_EQ(host.output.find("Division by zero"), std::string::npos) << host.output;
}

TEST_F(NumericTest, SineAndCosineSpecialArguments) {
  EXPECT_EQ(numeric::sine(ld(0)).value, 0.0L);
  EXPECT_TRUE(std::signbit(numeric::sine(ld(-0.0L)).value));
  EXPECT_EQ(numeric::cosine(ld(0)).value, 1.0L);
  // 2^-16400 is a denormal even in the extended format. So close to zero the sine must return its
  // argument unchanged.
  EXPECT_EQ(numeric::sine(ld(0x1p-16400L)).value, 0x1p-16400L);
  EXPECT_EQ(numeric::cosine(ld(0x1p-16400L)).value, 1.0L);
  EXPECT_EQ(numeric::cosine(ld(-1)).value, numeric::cosine(ld(1)).value);
  EXPECT_EQ(numeric::sine(ld(-1)).value, -numeric::sine(ld(1)).value);
}

TEST_F(NumericTest, SineAndCosineRangeEndsAtTwoToThe31) {
  EXPECT_EQ(exitStatusOf([&] { (void)numeric::sine(ld(2147483648.0L)); }), -1);
  EXPECT_EQ(exitStatusOf([&] { (void)numeric::cosine(ld(-2147483648.0L)); }), -1);
  // 2147483904 is 2^31 + 256, the next Single after 2^31, which is itself still accepted.
  for (long double v : {2147483904.0L, -2147483904.0L, __builtin_infl(), __builtin_nanl("")}) {
    EXPECT_EQ(exitStatusOf([&] { (void)numeric::sine(ld(v)); }), 5);
    EXPECT_EQ(exitStatusOf([&] { (void)numeric::cosine(ld(v)); }), 5);
  }
}

// The error of an extended result against the quadruple-precision value, in units of the
// extended last place.
double ulpError(long double got, __float128 exact) {
  // Zero has no exponent to derive a last place from, so a wrong result gets an error far beyond
  // the tests' limit.
  if (exact == 0) return got == 0 ? 0 : 1e9;
  const int exponent = ilogbq(exact);
  // An extended significand has 64 bits, so for an exact value in [1, 2) one last place is 2^-63.
  const __float128 ulp = ldexpq(static_cast<__float128>(1), exponent - 63);
  return static_cast<double>(fabsq(static_cast<__float128>(got) - exact) / ulp);
}

TEST_F(NumericTest, SineAndCosineAgreeWithTheExactValues) {
  std::mt19937_64 generator(20261223);
  std::uniform_real_distribution<double> exponent(-20, 31);
  double worst = 0;
  int correctlyRounded = 0, total = 0;
  for (int i = 0; i < 200000; ++i) {
    // A uniform exponent spreads the arguments evenly over the magnitudes from 2^-20 up, and the
    // second factor, between 1 and 2, fills the low bits of the significand. The product can
    // approach 2^32, hence the clamp to the end of the accepted range.
    long double x =
        std::exp2l(exponent(generator)) * (1 + static_cast<long double>(generator()) * 0x1p-64L);
    if (x > 2147483648.0L) x = 2147483648.0L;
    if (i & 1) x = -x;
    const long double s = numeric::sine(ld(x)).value;
    const long double c = numeric::cosine(ld(x)).value;
    const __float128 qs = sinq(static_cast<__float128>(x));
    const __float128 qc = cosq(static_cast<__float128>(x));
    for (auto [got, exact] : {std::pair{s, qs}, std::pair{c, qc}}) {
      const double e = ulpError(got, exact);
      worst = std::max(worst, e);
      correctlyRounded += got == static_cast<long double>(exact);
      ++total;
    }
  }
  // An error below one last place still allows either neighbour of the exact value, so the share
  // of correctly rounded results is checked separately.
  EXPECT_LT(worst, 1.0);
  EXPECT_GT(correctlyRounded, total * 0.95);
  std::printf("sine/cosine: %d arguments, largest error %.3f ulp, %.2f%% correctly rounded\n",
              total, worst, 100.0 * correctlyRounded / total);
}

// Where the remainder of the reduction nearly vanishes, its pieces are no longer in order of
// size, and three pieces of pi/2 are too few: arguments at and next to the multiples of pi/2,
// on both arithmetics alike.
TEST_F(NumericTest, SineAndCosineNearMultiplesOfHalfPi) {
  std::mt19937_64 generator(31);
  std::uniform_int_distribution<std::int64_t> multiple(1, 1367130551);  // up to 2^31 * 2/pi
  const __float128 halfPi = acosq(0);
  double worst = 0;
  int total = 0, differences = 0;
  for (int i = 0; i < 20000; ++i) {
    // The first 2000 rounds take the multiples 1 to 2000 in turn; the others are drawn from the
    // whole range.
    const std::int64_t k = i < 2000 ? i + 1 : multiple(generator);
    long double x = static_cast<long double>(halfPi * static_cast<__float128>(k));
    for (int step = -2; step <= 2; ++step) {
      long double y = x;
      // Moves |step| representable values towards zero or away from it, so each multiple is tried
      // with its two neighbours on either side.
      for (int j = 0; j < std::abs(step); ++j) y = std::nextafterl(y, step < 0 ? 0.0L : 4e9L);
      if (y > 2147483648.0L) continue;
      const __float128 qy = y;
      const auto hard = ld(y);
      worst = std::max({worst, ulpError(numeric::sine(hard).value, sinq(qy)),
                        ulpError(numeric::cosine(hard).value, cosq(qy))});
      total += 2;
      // The software number takes over the very bits of the hardware one, so any difference below
      // comes from the calculation and not from converting the argument.
      const auto soft = numeric::SoftwareExtendedReal::fromBits(hard.bits());
      differences += !(numeric::sine(soft).bits() == numeric::sine(hard).bits());
      differences += !(numeric::cosine(soft).bits() == numeric::cosine(hard).bits());
    }
  }
  EXPECT_LT(worst, 1.0);
  EXPECT_EQ(differences, 0);
  std::printf("sine/cosine near multiples of pi/2: %d results, largest error %.3f ulp\n", total,
              worst);
}

TEST_F(NumericTest, SingleCoordinatesConvertThroughThirtyTwoBits) {
  EXPECT_EQ(numeric::roundSingleToInt32(2.5f), 2);
  EXPECT_EQ(numeric::roundSingleToInt32(3.5f), 4);
  EXPECT_EQ(numeric::roundSingleToInt32(-0.5f), 0);
  // -2^31 is exact as a Single and is the lowest 32-bit integer, while +2^31 is one more than the
  // highest and overflows.
  EXPECT_EQ(numeric::roundSingleToInt32(-2147483648.0f), INT32_MIN);
  EXPECT_EQ(exitStatusOf([] { numeric::roundSingleToInt32(2147483648.0f); }), 6);
  EXPECT_EQ(exitStatusOf([] { numeric::roundSingleToInt32(NAN); }), 6);
  EXPECT_EQ(exitStatusOf([] { numeric::roundSingleToInt32(INFINITY); }), 6);
}

}  // namespace
