// sine and cosine made of doubles: eight lanes and one give the same bits, whichever vector code
// runs them and whether products are fused, and extended values split into doubles as the
// coprocessor splits them.
#include "numeric/sine_cosine.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "numeric/hardware_extended_real.h"
#include "sine_cosine_codes.h"

namespace {

using numeric::DoubleDouble;
using numeric::SineCosineCode;
using numeric::SineCosineLanes;

struct Argument {
  DoubleDouble x;
  bool cosine;
};

DoubleDouble splitOf(long double x) {
  return numeric::splitIntoDoubles(numeric::HardwareExtendedReal{x}.bits());
}

// Arguments where the evaluation takes each of its ways: spread over the whole range up to
// 2^31 and its end, at and next to multiples of pi/2 (the first 2000 of them, whose remainders
// lie below 2^-40, take the exact reduction), below and at 2^-32, zeros, and the program's own
// Singles and Single + 0.1 sums.
std::vector<Argument> arguments() {
  std::mt19937_64 generator(2026);
  std::uniform_real_distribution<double> exponent(-40, 31);
  std::uniform_int_distribution<std::int64_t> multiple(1, 1367130551);  // up to 2^31 * 2/pi
  std::uniform_real_distribution<float> phase(0.0f, 3000.0f);
  const __float128 halfPi = acosq(0);
  std::vector<long double> values = {
      0.0L,     -0.0L,         0x1p-32L,       -0x1p-32L,
      0x1p-33L, 2147483648.0L, -2147483648.0L, 0x1.921fb54442d18469p0L};
  for (int k = 1; k <= 2000; ++k) {
    const long double x = static_cast<long double>(halfPi * k);
    values.insert(values.end(), {x, std::nextafterl(x, 0.0L), std::nextafterl(x, 4e9L)});
  }
  for (int i = 0; i < 40000; ++i) {
    long double x =
        std::exp2l(exponent(generator)) * (1 + static_cast<long double>(generator()) * 0x1p-64L);
    values.push_back(x > 2147483648.0L ? 2147483648.0L : x);
    long double near =
        static_cast<long double>(halfPi * static_cast<__float128>(multiple(generator)));
    for (int step = static_cast<int>(generator() % 3); step > 0; --step) {
      near = std::nextafterl(near, 0.0L);
    }
    values.push_back(near);
    const float p = phase(generator);
    values.push_back(p);
    values.push_back(static_cast<long double>(p) + 0.1f);
  }
  std::vector<Argument> all;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const long double x = (generator() & 1) ? -values[i] : values[i];
    all.push_back({splitOf(x), (generator() & 1) != 0});
  }
  return all;
}

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The results of one lane without the fused multiply-subtract, the reference for all codes.
std::vector<DoubleDouble> referenceResults(const std::vector<Argument>& all) {
  const SineCosineCode chosen = numeric::sineCosineCode();
  numeric::chooseSineCosineCode(SineCosineCode::Generic);
  std::vector<DoubleDouble> results;
  for (const Argument& a : all) results.push_back(numeric::sineOrCosine(a.x, a.cosine));
  numeric::chooseSineCosineCode(chosen);
  return results;
}

class SineCosineCodes : public ::testing::TestWithParam<SineCosineCode> {
 protected:
  void SetUp() override {
    if (!numeric::chooseSineCosineCode(GetParam())) GTEST_SKIP() << "not on this processor";
  }
  void TearDown() override { numeric::chooseSineCosineCode(chosen); }
  const SineCosineCode chosen = numeric::sineCosineCode();
};

TEST_P(SineCosineCodes, OneAndEightLanesGiveTheBitsOfThePlainOneLane) {
  const std::vector<Argument> all = arguments();
  const std::vector<DoubleDouble> reference = referenceResults(all);
  numeric::chooseSineCosineCode(GetParam());
  const auto differs = [](DoubleDouble a, DoubleDouble b) {
    return !sameBits(a.hi, b.hi) || !sameBits(a.lo, b.lo);
  };
  int laneDifferences = 0, oneDifferences = 0;
  for (std::size_t first = 0; first + SineCosineLanes::kCount <= all.size();
       first += SineCosineLanes::kCount) {
    SineCosineLanes lanes;
    for (int i = 0; i < SineCosineLanes::kCount; ++i) {
      lanes.hi[i] = all[first + i].x.hi;
      lanes.lo[i] = all[first + i].x.lo;
      lanes.cosine |= static_cast<std::uint8_t>(all[first + i].cosine << i);
    }
    numeric::evaluateSineCosine(lanes);
    for (int i = 0; i < SineCosineLanes::kCount; ++i) {
      const Argument& a = all[first + i];
      laneDifferences += differs({lanes.hi[i], lanes.lo[i]}, reference[first + i]);
      oneDifferences += differs(numeric::sineOrCosine(a.x, a.cosine), reference[first + i]);
    }
  }
  EXPECT_EQ(laneDifferences, 0);
  EXPECT_EQ(oneDifferences, 0);
}

INSTANTIATE_TEST_SUITE_P(AllCodes, SineCosineCodes, testing_support::kEverySineCosineCode,
                         testing_support::sineCosineCodeName);

// The high part is the value rounded to 53 bits, ties to even, as the coprocessor stores a
// double; the low part is the exact rest.
TEST(SplitIntoDoubles, TheCoprocessorsRoundingAndAnExactRest) {
  std::mt19937_64 generator(53);
  int differences = 0;
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t significand = generator() | 0x8000000000000000ULL;
    if (i % 4 == 1) significand = (significand & ~0x7FFULL) | 0x400;  // a tie
    if (i % 8 == 3) significand |= 0x7FF;  // rounds up, sometimes into the next power of two
    if (i % 16 == 5) significand = ~0ULL;
    const auto signExponent =
        static_cast<std::uint16_t>((0x3FFF - 900 + generator() % 1800) | ((i & 1) << 15));
    const auto x = numeric::HardwareExtendedReal::fromBits({signExponent, significand});
    volatile double rounded = static_cast<double>(x.value);
    const double hi = rounded;
    const double lo = static_cast<double>(x.value - hi);
    const DoubleDouble d = numeric::splitIntoDoubles(x.bits());
    differences += !sameBits(d.hi, hi) || !sameBits(d.lo, lo);
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
