// sine and cosine give the same bits on every machine: the program's frames with each code
// and on both arithmetics have the golden trace, and a wide spread of arguments the results
// they had when this fingerprint was taken (where the build has no coprocessor too).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "numeric/sine_cosine.h"
#include "numeric/software_extended_real.h"
#include "numeric/trigonometry.h"
#include "program_fingerprint.h"
#include "sine_cosine_codes.h"

namespace {

using numeric::SineCosineCode;

// sine and cosine of arguments from 2^-34 to 2^31 (the raw bits of a generator whose sequence
// every standard library gives alike), of the first multiples of pi/2 rounded to the extended
// format, whose remainders take the exact reduction, and of the program's kind of phases.
std::uint64_t resultsFingerprint() {
  using R = numeric::SoftwareExtendedReal;
  std::mt19937_64 generator(2027);
  std::vector<R> arguments;
  for (int i = 0; i < 30000; ++i) {
    const auto exponent = static_cast<std::uint16_t>(0x3FFF - 34 + generator() % 65);
    const auto sign = static_cast<std::uint16_t>((i & 1) << 15);
    arguments.push_back(R::fromBits(
        {static_cast<std::uint16_t>(sign | exponent), generator() | 0x8000000000000000ULL}));
  }
  const R halfPi = R::fromBits({0x3FFF, 0xC90FDAA22168C235ULL});
  for (int k = 1; k <= 3000; ++k) arguments.push_back(R::fromInteger(k) * halfPi);
  for (int i = 0; i < 3000; ++i) {
    const R phase = R::fromInteger(static_cast<std::int64_t>(generator() >> 40)) *
                    R::fromSingle(0x1p-24f) * R::fromSingle(0.1f) * R::fromInteger(i);
    arguments.push_back(R::fromSingle(toSingle(phase)) + R::fromSingle(0.1f));
  }
  std::uint64_t h = 14695981039346656037ULL;
  for (const R x : arguments) {
    for (const R y : {numeric::sine(x), numeric::cosine(x)}) {
      const numeric::ExtendedBits bits = y.bits();
      for (int b = 0; b < 64; b += 8) h = (h ^ ((bits.significand >> b) & 0xFF)) * 1099511628211ULL;
      h = (h ^ bits.signExponent) * 1099511628211ULL;
    }
  }
  return h;
}

class SineCosineCodeInTheProgram : public ::testing::TestWithParam<SineCosineCode> {
 protected:
  void SetUp() override {
    if (!numeric::chooseSineCosineCode(GetParam())) GTEST_SKIP() << "not on this processor";
  }
  void TearDown() override { numeric::chooseSineCosineCode(chosen_); }

 private:
  const SineCosineCode chosen_ = numeric::sineCosineCode();
};

TEST_P(SineCosineCodeInTheProgram, GivesTheGoldenTraceOnBothArithmetics) {
  constexpr std::uint64_t kGoldenTrace = 0x483e2d7bde10b9cdULL;  // 30,000 frames
  for (const char* arithmetic : {"", "NO87=1"}) {
    SCOPED_TRACE(arithmetic);
    std::vector<std::string> environment;
    if (*arithmetic != 0) environment.emplace_back(arithmetic);
    EXPECT_EQ(testing_support::runAndFingerprint(30000, environment).trace, kGoldenTrace);
  }
}

TEST_P(SineCosineCodeInTheProgram, GivesTheResultsOfEveryMachine) {
  EXPECT_EQ(resultsFingerprint(), 0x0ca02f6ba0176fc8ULL);
}

INSTANTIATE_TEST_SUITE_P(AllCodes, SineCosineCodeInTheProgram,
                         testing_support::kEverySineCosineCode,
                         testing_support::sineCosineCodeName);

}  // namespace
