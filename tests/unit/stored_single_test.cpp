// The Single stored from an exact value gives the bits that the extended operations and the
// store give: for any integer times a power of two, and for the frame's formulas over their
// whole range.
#include "numeric/stored_single.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "numeric/software_extended_real.h"

namespace {

using numeric::storedThroughExtended;
using numeric::WideInteger;
using R = numeric::SoftwareExtendedReal;

R powerOfTwo(int e) {
  return R::fromBits({static_cast<std::uint16_t>(16383 + e), 0x8000000000000000ULL});
}
R fromUnsigned(std::uint64_t n) {
  return R::fromInteger(static_cast<std::int64_t>(n >> 1)) * R::fromInteger(2) +
         R::fromInteger(static_cast<std::int64_t>(n & 1));
}

// n 2^scale by the software arithmetic: n = high 2^63 + low, two exact values summed with one
// rounding, scaled exactly and stored.
numeric::Single reference(WideInteger n, int scale) {
  const auto high = static_cast<std::uint64_t>(n >> 63);
  const auto low = static_cast<std::uint64_t>(n) & 0x7FFFFFFFFFFFFFFFULL;
  const R sum = fromUnsigned(high) * powerOfTwo(63) + fromUnsigned(low);
  return toSingle(sum * powerOfTwo(scale));
}

TEST(StoredSingle, AnyIntegerTimesAPowerOfTwo) {
  std::mt19937_64 generator(126);
  int differences = 0;
  for (int i = 0; i < 300000; ++i) {
    const int length = 1 + static_cast<int>(generator() % 125);
    WideInteger n = (static_cast<WideInteger>(generator()) << 64) | generator();
    n >>= 128 - length;
    n |= WideInteger{1} << (length - 1);
    // Ties and near ties at 64 bits and at 24, where rounding twice differs from once.
    if (i % 3 == 1 && length > 66) {
      const int at = length - 64;
      n = (n >> at << at) | (WideInteger{1} << (at - 1));
      if (i % 6 == 1) n ^= WideInteger{1} << (generator() % (at - 1));
    }
    if (i % 5 == 2 && length > 26) {
      const int at = length - 24;
      n = (n >> at << at) | (WideInteger{1} << (at - 1)) | (generator() % 2);
    }
    // A result from 2^-120 to 2^120, a normal Single.
    const int scale = -120 - length + static_cast<int>(generator() % 240);
    differences +=
        numeric::bitsOf(storedThroughExtended(n, scale)) != numeric::bitsOf(reference(n, scale));
  }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(numeric::bitsOf(storedThroughExtended(0, 5)), 0u);
}

// The frame's draws: k 2^-24 for every k below 2^24, times 15, and times 10 plus 1.
TEST(StoredSingle, TheColourAndTheRadiusOfEveryDraw) {
  const R fifteen = R::fromSingle(15.0f), ten = R::fromSingle(10.0f), one = R::fromSingle(1.0f);
  int differences = 0;
  for (std::uint64_t k = 0; k < (1u << 24); ++k) {
    const R draw = R::fromSingle(static_cast<float>(k) * 0x1p-24f);
    differences += numeric::bitsOf(storedThroughExtended(k * 15, -24)) !=
                   numeric::bitsOf(toSingle(draw * fifteen));
    differences += numeric::bitsOf(storedThroughExtended(k * 10 + (1u << 24), -24)) !=
                   numeric::bitsOf(toSingle(draw * ten + one));
  }
  EXPECT_EQ(differences, 0);
}

// A phase and its step, draw * 0.1 + phase, for phases from 2^-28 to 2^30; and a corner + 50.
TEST(StoredSingle, APhaseStepAndAFarCorner) {
  std::mt19937_64 generator(51);
  const R tenth = R::fromSingle(0.1f), fifty = R::fromSingle(50.0f);
  int differences = 0, refused = 0;
  for (int i = 0; i < 300000; ++i) {
    const int exponent = -30 + static_cast<int>(generator() % 62);
    const auto bits =
        static_cast<std::uint32_t>(((exponent + 127) << 23) | (generator() & 0x7FFFFF));
    const float x = i % 1000 == 0 ? 0.0f : numeric::singleFromBits(bits);
    const auto k = static_cast<std::uint32_t>(generator() & 0xFFFFFF);
    WideInteger n;
    if (numeric::exactMultiple(x, -51, n)) {
      const float expected =
          toSingle(R::fromSingle(static_cast<float>(k) * 0x1p-24f) * tenth + R::fromSingle(x));
      differences += numeric::bitsOf(storedThroughExtended(n + std::uint64_t{k} * 0xCCCCCD, -51)) !=
                     numeric::bitsOf(expected);
    } else {
      ++refused;
      EXPECT_TRUE(x < 0x1p-28f || x >= 0x1p30f) << x;
    }
    if (numeric::exactMultiple(x, -64, n)) {
      differences += numeric::bitsOf(storedThroughExtended(n + (WideInteger{50} << 64), -64)) !=
                     numeric::bitsOf(toSingle(R::fromSingle(x) + fifty));
    }
  }
  EXPECT_EQ(differences, 0);
  EXPECT_GT(refused, 0);
  WideInteger n;
  EXPECT_FALSE(numeric::exactMultiple(-1.0f, -51, n));
  EXPECT_FALSE(numeric::exactMultiple(-0.0f, -51, n));
  EXPECT_FALSE(numeric::exactMultiple(__builtin_inff(), -51, n));
}

}  // namespace
