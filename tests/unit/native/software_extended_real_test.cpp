// The software extended arithmetic against the coprocessor: every operation on chosen and on
// millions of random operands must give the same bits and raise the same conditions.
#include "numeric/software_extended_real.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <bit>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "coprocessor.h"
#include "fake_host.h"
#include "numeric/arithmetic_environment.h"
#include "numeric/hardware_extended_real.h"
#include "numeric/rounding.h"
#include "numeric/trigonometry.h"

namespace {

using numeric::ExtendedBits;
using numeric::Single;
using Soft = numeric::SoftwareExtendedReal;
namespace sw = numeric::software;

constexpr unsigned kInvalid = sw::kInvalidCondition;
constexpr unsigned kZeroDivide = sw::kDivisionByZeroCondition;
constexpr unsigned kOverflow = sw::kOverflowCondition;
constexpr unsigned kUnderflow = sw::kUnderflowCondition;
constexpr unsigned kInexact = sw::kInexactCondition;

std::string show(ExtendedBits b) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64, b.signExponent, b.significand);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Operands.

__extension__ using Wide = unsigned __int128;
constexpr std::uint64_t kTop = 0x8000000000000000ULL;
constexpr std::uint64_t kOnes = ~std::uint64_t{0};

ExtendedBits make(std::uint16_t signExponent, std::uint64_t significand) {
  return {signExponent, significand};
}

// Values at the edges of every rule, each also with its sign flipped.
std::vector<ExtendedBits> chosenValues() {
  const std::vector<ExtendedBits> positive = {
      make(0, 0),  // zero
      make(0, 1),  // smallest denormal
      make(0, 2),
      make(0, 3),                      // denormals whose halves are ties
      make(0, 0x7FFFFFFFFFFFFFFFULL),  // largest denormal
      make(0, 0x4000000000000000ULL),  // a denormal with one bit
      make(0, kTop),                   // pseudo-denormal worth the smallest normal
      make(0, kTop | 1),               // pseudo-denormal
      make(1, kTop),                   // smallest normal
      make(1, kTop | 1),
      make(1, kOnes),  // near it
      make(2, kTop),
      make(0x3F, kTop),
      make(0x40, kTop | 3),                 // halving these many times reaches denormals
      make(0x3FFF, kTop),                   // 1
      make(0x3FFF, kTop | 1),               // 1 + 2^-63
      make(0x3FFF, kOnes),                  // 2 - 2^-63
      make(0x3FFE, kTop),                   // 0.5
      make(0x3FFE, kOnes),                  // 1 - 2^-64
      make(0x3FFF, 0xC000000000000000ULL),  // 1.5
      make(0x4000, 0xA000000000000000ULL),  // 2.5
      make(0x3FBF, kTop),                   // 2^-64: half a unit of 1
      make(0x3FC0, kTop),                   // 2^-63: a unit of 1
      make(0x3FBF, kTop | 1),               // just above half a unit of 1
      make(0x403D, kOnes),                  // 2^63 - 1
      make(0x403E, kTop),                   // 2^63
      make(0x403D, 0xFFFFFFFFFFFFFFFEULL),
      make(0x403C, 0xFFFFFFFFFFFFFFFFULL),  // 2^62 - 1/2
      make(0x4016, 0xFFFFFF0000000000ULL),  // largest Single significand
      make(0x407E, 0xFFFFFF8000000000ULL),  // rounds to 2^128 as a Single
      make(0x407E, 0xFFFFFF7FFFFFFFFFULL),  // largest Single after rounding
      make(0x3F81, kTop),                   // smallest normal Single
      make(0x3F80, 0xFFFFFF8000000000ULL),  // rounds up to it
      make(0x3F6A, kTop),                   // smallest denormal Single
      make(0x3F69, kTop),                   // half of it: a tie to zero
      make(0x3F69, kTop | 1),               // just above the tie
      make(0x7FFE, kTop),
      make(0x7FFE, kOnes),  // near the largest normal
      make(0x7FFD, kOnes),
      make(0x7FFF, kTop),                   // infinity
      make(0x7FFF, 0xC000000000000000ULL),  // the quiet NaN of an invalid operation
      make(0x7FFF, 0xC000000000000001ULL),
      make(0x7FFF, 0xE123456789ABCDEFULL),  // quiet NaNs
      make(0x7FFF, kTop | 1),
      make(0x7FFF, 0xA123456789ABCDEFULL),  // signalling
      make(0x7FFF, 0x4000000000000000ULL),  // pseudo-NaN
      make(0x7FFF, 0),                      // pseudo-infinity
      make(0x3FFF, 0x4000000000000000ULL),  // unnormal
      make(0x0001, 0),                      // unnormal zero
  };
  std::vector<ExtendedBits> all;
  for (ExtendedBits b : positive) {
    all.push_back(b);
    all.push_back(make(static_cast<std::uint16_t>(b.signExponent | 0x8000), b.significand));
  }
  return all;
}

// Random operands aimed at the places where rounding and the edges of the range are decided.
class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : generator_(seed), chosen_(chosenValues()) {}

  std::uint64_t bits() { return generator_(); }
  int below(int n) { return static_cast<int>(generator_() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

  // A significand with its integer bit; often with few significant bits, so that products and
  // sums land exactly on ties.
  std::uint64_t significand() {
    std::uint64_t s = bits() | kTop;
    switch (below(6)) {
      case 0:
        s &= kOnes << below(64);
        break;  // trailing zeros
      case 1:
        s = kTop | (bits() >> below(64));
        break;  // leading ones after the integer bit
      case 2:
        s = kOnes << below(64);
        break;  // a run of ones
      default:
        break;
    }
    return s;
  }

  std::uint16_t sign() { return chance(50) ? 0x8000 : 0; }

  ExtendedBits withExponent(int exponent) {
    if (exponent <= 0) {
      // Below the normal range: a denormal with the significand shifted down.
      const int shift = 1 - exponent;
      const std::uint64_t s = shift >= 64 ? 1 : significand() >> shift;
      return make(sign(), s);
    }
    if (exponent >= 0x7FFF) return make(static_cast<std::uint16_t>(sign() | 0x7FFE), kOnes);
    return make(static_cast<std::uint16_t>(sign() | exponent), significand());
  }

  ExtendedBits chosen() { return chosen_[below(static_cast<int>(chosen_.size()))]; }

  // Any operand: mostly finite and normal anywhere in the range, some denormals and specials.
  ExtendedBits any() {
    const int kind = below(100);
    if (kind < 5) return chosen();
    if (kind < 10) return make(sign(), bits() >> below(64));  // denormals of every size
    if (kind < 12) return make(static_cast<std::uint16_t>(bits()), bits());  // any encoding
    if (kind < 50) return withExponent(0x3FFF - 80 + below(160));            // near 1
    return withExponent(1 + below(0x7FFE));
  }

  // Pairs for the operation: exponents close together for sums, and sums or differences of
  // exponents close to both ends of the range for products and quotients.
  std::pair<ExtendedBits, ExtendedBits> pairForAddition() {
    const ExtendedBits a = any();
    if (chance(20)) return {a, any()};
    const int ea = a.signExponent & 0x7FFF;
    const int distance = chance(70) ? below(5) - 2 : below(150) - 75;
    ExtendedBits b = withExponent(ea + distance);
    if (chance(20)) b.significand = a.significand ^ (bits() >> below(64));  // cancellation
    if ((b.significand & kTop) == 0 && (b.signExponent & 0x7FFF) != 0) b.significand |= kTop;
    return {a, b};
  }

  // Significands whose product lies just below a power of two, so that rounding it to 64 bits
  // often carries into the next exponent; with the result's exponent at the bottom of the
  // normal range (where the carry decides whether it was tiny), at the top (where it
  // overflows) or anywhere.
  std::pair<ExtendedBits, ExtendedBits> productBelowAPowerOfTwo() {
    const std::uint64_t sa = bits() | kTop;
    const Wide target = (Wide{1} << 127) - (bits() >> 1);
    const Wide quotient = target / sa;
    const std::uint64_t sb = quotient >> 64 ? kOnes : static_cast<std::uint64_t>(quotient);
    const int result = chance(40) ? below(3) : (chance(50) ? 0x7FFE : 1 + below(0x7FFE));
    // The product's exponent is ea + eb - bias, one more when the rounding carries.
    const int low = std::max(1, result + 0x3FFF - 0x7FFE);
    const int high = std::min(0x7FFE, result + 0x3FFF - 1);
    const int ea = low + below(high - low + 1);
    const int eb = result + 0x3FFF - ea;
    return {make(static_cast<std::uint16_t>(sign() | ea), sa),
            make(static_cast<std::uint16_t>(sign() | eb), sb)};
  }

  std::pair<ExtendedBits, ExtendedBits> pairForProduct(bool quotient) {
    if (!quotient && chance(10)) return productBelowAPowerOfTwo();
    if (chance(20)) return {any(), any()};
    const int target = chance(50) ? below(140) - 70 : 0x7FFF - 4 + below(8);  // of the result
    const int ea = 1 + below(0x7FFE);
    const int eb = quotient ? ea + 0x3FFF - target : target + 0x3FFF - ea;
    ExtendedBits a = withExponent(ea);
    ExtendedBits b = withExponent(eb);
    if (chance(30)) {
      // Short significands: the product has at most 65 significant bits, often a tie.
      a.significand = (bits() | kTop) & (kOnes << 31);
      b.significand = (bits() | kTop) & (kOnes << 32);
      if ((a.signExponent & 0x7FFF) == 0) a.significand >>= 1 + below(63);
      if ((b.signExponent & 0x7FFF) == 0) b.significand >>= 1 + below(63);
    }
    return {a, b};
  }

 private:
  std::mt19937_64 generator_;
  std::vector<ExtendedBits> chosen_;
};

// ---------------------------------------------------------------------------------------------
// The cases below need no coprocessor: they pin the rules down where the coprocessor cannot be
// asked.

struct BinaryCase {
  const char* what;
  sw::Result (*operation)(Soft, Soft);
  ExtendedBits a, b;
  ExtendedBits expected;
  unsigned conditions;
};

TEST(SoftwareExtendedReal, ChosenResultsAndConditions) {
  const ExtendedBits one = make(0x3FFF, kTop);
  const ExtendedBits two = make(0x4000, kTop);
  const ExtendedBits infinity = make(0x7FFF, kTop);
  const ExtendedBits quiet = make(0x7FFF, 0xC000000000000005ULL);
  const ExtendedBits signalling = make(0x7FFF, 0x8000000000000009ULL);
  const ExtendedBits defaultNaN = make(0xFFFF, 0xC000000000000000ULL);
  const BinaryCase cases[] = {
      {"1 + 2^-64 ties to even", sw::add, one, make(0x3FBF, kTop), one, kInexact},
      {"(1 + 2^-63) + 2^-64 ties up", sw::add, make(0x3FFF, kTop | 1), make(0x3FBF, kTop),
       make(0x3FFF, kTop | 2), kInexact},
      {"1 - 2^-65 rounds to 1", sw::subtract, one, make(0x3FBE, kTop), one, kInexact},
      {"x - x is +0", sw::subtract, two, two, make(0, 0), 0},
      {"-0 + -0 is -0", sw::add, make(0x8000, 0), make(0x8000, 0), make(0x8000, 0), 0},
      {"denormals add exactly", sw::add, make(0, 3), make(0, 5), make(0, 8), 0},
      {"denormals carry into the normal range", sw::add, make(0, 0x7FFFFFFFFFFFFFFFULL), make(0, 1),
       make(1, kTop), 0},
      {"largest * 2 overflows", sw::multiply, make(0x7FFE, kOnes), two, infinity,
       kOverflow | kInexact},
      {"half the smallest denormal ties to zero", sw::divide, make(0, 1), two, make(0, 0),
       kUnderflow | kInexact},
      {"three halves of it tie to two", sw::multiply, make(0, 3), make(0x3FFE, kTop), make(0, 2),
       kUnderflow | kInexact},
      {"1 / 3", sw::divide, one, make(0x4000, 0xC000000000000000ULL),
       make(0x3FFD, 0xAAAAAAAAAAAAAAABULL), kInexact},
      {"1 / 0", sw::divide, one, make(0, 0), infinity, kZeroDivide},
      {"-1 / +0", sw::divide, make(0xBFFF, kTop), make(0, 0), make(0xFFFF, kTop), kZeroDivide},
      {"0 / 0", sw::divide, make(0, 0), make(0, 0), defaultNaN, kInvalid},
      {"inf - inf", sw::subtract, infinity, infinity, defaultNaN, kInvalid},
      {"0 * inf", sw::multiply, make(0x8000, 0), infinity, defaultNaN, kInvalid},
      {"a quiet NaN wins over a signalling one", sw::add, signalling, quiet, quiet, kInvalid},
      {"the larger significand wins", sw::multiply, make(0x7FFF, 0xC000000000000001ULL), quiet,
       quiet, 0},
      {"a signalling NaN is made quiet", sw::add, one, signalling,
       make(0x7FFF, 0xC000000000000009ULL), kInvalid},
      {"an unnormal is invalid", sw::add, make(0x3FFF, 0x4000000000000000ULL), quiet, defaultNaN,
       kInvalid},
  };
  for (const BinaryCase& c : cases) {
    const sw::Result r = c.operation(Soft::fromBits(c.a), Soft::fromBits(c.b));
    EXPECT_EQ(show(r.value.bits()), show(c.expected)) << c.what;
    EXPECT_EQ(r.conditions, c.conditions) << c.what;
  }
}

TEST(SoftwareExtendedReal, ChosenConversions) {
  const auto ext = [](std::uint16_t se, std::uint64_t s) { return Soft::fromBits(make(se, s)); };
  // Singles: ties to even, the largest, overflow, denormals.
  EXPECT_EQ(numeric::bitsOf(sw::toSingle(ext(0x3FFF, 0x8000008000000000ULL)).value), 0x3F800000u);
  EXPECT_EQ(numeric::bitsOf(sw::toSingle(ext(0x3FFF, 0x8000018000000000ULL)).value), 0x3F800002u);
  EXPECT_EQ(sw::toSingle(ext(0x407E, 0xFFFFFF8000000000ULL)).conditions, kOverflow | kInexact);
  EXPECT_EQ(numeric::bitsOf(sw::toSingle(ext(0x3F6A, kTop)).value), 1u);
  EXPECT_EQ(sw::toSingle(ext(0x3F69, kTop)).conditions, kUnderflow | kInexact);
  EXPECT_EQ(numeric::bitsOf(sw::toSingle(ext(0x3F69, kTop)).value), 0u);
  EXPECT_EQ(numeric::bitsOf(sw::toSingle(ext(0xFFFF, 0xE000000000000000ULL)).value), 0xFFE00000u);
  EXPECT_EQ(show(sw::fromSingle(numeric::singleFromBits(1)).value.bits()), "3f6a:8000000000000000");
  EXPECT_EQ(sw::fromSingle(numeric::singleFromBits(0x7F800001)).conditions, kInvalid);
  // Integers: exact in, ties to even or truncation out, INT64_MIN when out of range.
  EXPECT_EQ(show(Soft::fromInteger(INT64_MIN).bits()), "c03e:8000000000000000");
  EXPECT_EQ(show(Soft::fromInteger(-3).bits()), "c000:c000000000000000");
  EXPECT_EQ(sw::roundToInt64(ext(0x4000, 0xA000000000000000ULL)).value, 2);   // 2.5
  EXPECT_EQ(sw::roundToInt64(ext(0xC000, 0xE000000000000000ULL)).value, -4);  // -3.5
  EXPECT_EQ(sw::truncateToInt64(ext(0xC000, 0xE000000000000000ULL)).value, -3);
  EXPECT_EQ(sw::roundToInt64(ext(0x403E, kTop)).value, INT64_MIN);
  EXPECT_EQ(sw::roundToInt64(ext(0x403E, kTop)).conditions, kInvalid);
  EXPECT_EQ(sw::roundToInt64(ext(0xC03E, kTop)).conditions, 0u);
  EXPECT_EQ(sw::roundToInt64(ext(0x403D, kOnes)).value, INT64_MIN);  // 2^63 - 1/2 rounds up
  EXPECT_EQ(sw::truncateToInt64(ext(0x403D, kOnes)).value, INT64_MAX);
  // Square roots: exact squares, the rounding, the specials.
  EXPECT_EQ(show(sw::squareRoot(ext(0x4002, 0x9000000000000000ULL)).value.bits()),
            "4000:c000000000000000");  // sqrt 9 = 3
  EXPECT_EQ(show(sw::squareRoot(ext(0x4000, kTop)).value.bits()), "3fff:b504f333f9de6484");
  EXPECT_EQ(sw::squareRoot(ext(0x8000, 0)).value.signExponent, 0x8000);
  EXPECT_EQ(sw::squareRoot(ext(0xBFFF, kTop)).conditions, kInvalid);
}

// The checked operators turn conditions into the run-time errors, as the coprocessor's do.
class CheckedOperators : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::powerOnReportingToStream(host); }
  testing_support::FakeHost host;
};

// Hides a value from the optimiser, so that the operation happens when the program runs.
template <class R>
R opaque(R r) {
  asm volatile("" : "+m"(r));
  return r;
}

// Conditions are noted by the operations and raised where a result leaves the extended format,
// so each body ends in such a place.
template <class R>
std::vector<int> errorsOfTheConditions() {
  using numeric::toSingle;
  using testing_support::exitStatusOf;
  const R one = opaque(R::fromInteger(1));
  const R zero = opaque(R::fromInteger(0));
  const R largest = opaque(R::fromBits(make(0x7FFE, kOnes)));
  const R smallest = opaque(R::fromBits(make(0, 1)));
  const R quiet = opaque(R::fromBits(make(0x7FFF, 0xC000000000000001ULL)));
  const R signalling = opaque(R::fromBits(make(0x7FFF, 0x8000000000000001ULL)));
  const std::function<void()> bodies[] = {
      [&] { (void)toSingle(opaque(largest * largest)); },
      [&] { (void)toSingle(opaque(largest + largest)); },
      [&] { (void)toSingle(opaque(one / zero)); },
      [&] { (void)toSingle(opaque(zero / zero)); },
      [&] { (void)toSingle(opaque(one - signalling)); },
      [&] { (void)toSingle(opaque(one * quiet)); },  // a quiet NaN only propagates
      [&] { (void)toSingle(opaque(squareRoot(-one))); },
      [&] { (void)toSingle(largest); },
      [&] { (void)toSingle(quiet); },
      [&] { (void)toSingle(signalling); },
      [&] { (void)toSingle(opaque(smallest * smallest)); },                  // underflow is silent
      [&] { (void)roundToInt64(opaque(R::fromBits(make(0x403E, kTop)))); },  // 2^63
      [&] {
        // Noted by the product, raised by the next conversion, whatever it converts.
        const R lost = opaque(largest * largest);
        (void)lost;
        (void)roundToInt64(one);
      },
      [&] {
        // An ordered comparison with a quiet NaN is an invalid operation.
        if (opaque(largest) < opaque(quiet)) (void)toSingle(largest);
        (void)toSingle(one);
      },
      [&] {
        if (opaque(quiet) <= opaque(one)) (void)toSingle(largest);
        (void)toSingle(one);
      },
  };
  std::vector<int> statuses;
  for (const auto& body : bodies) statuses.push_back(exitStatusOf(body));
  return statuses;
}

TEST_F(CheckedOperators, ConditionsBecomeRunTimeErrors) {
  const std::vector<int> expected = {6, 6, 11, 6, 6, -1, 6, 6, -1, 6, -1, 6, 6, 6, 6};
  EXPECT_EQ(errorsOfTheConditions<Soft>(), expected);
#if SMEAR_HAVE_X87_EXTENDED
  EXPECT_EQ(errorsOfTheConditions<numeric::HardwareExtendedReal>(), expected);
#endif
}

// The first operation that fails decides the error, however many fail after it before a
// result leaves the extended format: the flags keep no order, but a division by zero that
// follows another failure must not turn its "Overflow" into "Division by zero".
template <class R>
std::vector<int> errorsOfFailingChains() {
  using numeric::toSingle;
  using testing_support::exitStatusOf;
  const R one = opaque(R::fromInteger(1));
  const R zero = opaque(R::fromInteger(0));
  const R largest = opaque(R::fromBits(make(0x7FFE, kOnes)));
  const R quiet = opaque(R::fromBits(make(0x7FFF, 0xC000000000000001ULL)));
  const auto fail = [](R r) { (void)opaque(r); };  // a result noted, not yet checked
  const std::function<void()> bodies[] = {
      [&] {  // an overflow, then a division by zero, then a store
        fail(largest * largest);
        fail(one / zero);
        (void)toSingle(one);
      },
      [&] {  // an invalid operation, then a division by zero
        fail(zero / zero);
        fail(one / zero);
        (void)toSingle(one);
      },
      [&] {
        fail(squareRoot(-one));
        fail(one / zero);
        fail(one / zero);
        (void)roundToInt64(one);
      },
      [&] {  // the overflow of the store itself comes after the division
        fail(one / zero);
        (void)toSingle(largest);
      },
      [&] {  // a division by zero first, then the others
        fail(one / zero);
        fail(largest * largest);
        fail(zero / zero);
        (void)toSingle(one);
      },
      [&] {
        fail(one / zero);
        fail(largest + largest);
        fail(one / zero);
        (void)toSingle(one);
      },
      [&] {  // stores deferred to one check, as the frame makes them
        (void)numeric::toSingleDeferred(opaque(largest * largest));
        (void)numeric::toSingleDeferred(opaque(one / zero));
        settlePendingConditions(one);
      },
      [&] {
        (void)numeric::toSingleDeferred(opaque(one / zero));
        (void)numeric::toSingleDeferred(largest);
        settlePendingConditions(one);
      },
      [&] {  // a rounding that fails by itself, after a division by zero
        fail(one / zero);
        (void)numeric::roundToInteger(quiet);
      },
      [&] {
        fail(zero / zero);
        (void)numeric::roundToInteger(opaque(one / zero));
      },
      [&] {  // a division by zero forgotten with the rest is no longer the first
        fail(one / zero);
        discardPendingConditions(one);
        fail(largest * largest);
        fail(one / zero);
        (void)toSingle(one);
      },
  };
  std::vector<int> statuses;
  for (const auto& body : bodies) statuses.push_back(exitStatusOf(body));
  return statuses;
}

TEST_F(CheckedOperators, TheFirstFailingOperationDecidesTheError) {
  const std::vector<int> expected = {6, 6, 6, 11, 11, 11, 6, 11, 11, 6, 6};
  EXPECT_EQ(errorsOfFailingChains<Soft>(), expected);
#if SMEAR_HAVE_X87_EXTENDED
  EXPECT_EQ(errorsOfFailingChains<numeric::HardwareExtendedReal>(), expected);
#endif
}

#if SMEAR_HAVE_X87_EXTENDED

// ---------------------------------------------------------------------------------------------
// The coprocessor's side: each operation on operands read from memory, its result stored
// back, between clearing and reading the flags.

using Hard = numeric::HardwareExtendedReal;

using testing_support::bitsOf;
using testing_support::clearFlags;
using testing_support::hardware;
using testing_support::readFlags;

struct Outcome {
  ExtendedBits bits;
  unsigned conditions;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::string show(const Outcome& o) {
  char text[16];
  std::snprintf(text, sizeof text, " [%02x]", o.conditions);
  return show(o.bits) + text;
}

enum class Binary { Add, Subtract, Multiply, Divide };
const char* nameOf(Binary op) {
  switch (op) {
    case Binary::Add:
      return "+";
    case Binary::Subtract:
      return "-";
    case Binary::Multiply:
      return "*";
    case Binary::Divide:
      return "/";
  }
  return "?";
}

Outcome onHardware(Binary op, ExtendedBits a, ExtendedBits b) {
  volatile long double x = hardware(a);
  volatile long double y = hardware(b);
  volatile long double r = 0;
  clearFlags();
  switch (op) {
    case Binary::Add:
      r = x + y;
      break;
    case Binary::Subtract:
      r = x - y;
      break;
    case Binary::Multiply:
      r = x * y;
      break;
    case Binary::Divide:
      r = x / y;
      break;
  }
  const unsigned conditions = readFlags();
  return {bitsOf(r), conditions};
}

Outcome onSoftware(Binary op, ExtendedBits a, ExtendedBits b) {
  const Soft x = Soft::fromBits(a);
  const Soft y = Soft::fromBits(b);
  sw::Result r{};
  switch (op) {
    case Binary::Add:
      r = sw::add(x, y);
      break;
    case Binary::Subtract:
      r = sw::subtract(x, y);
      break;
    case Binary::Multiply:
      r = sw::multiply(x, y);
      break;
    case Binary::Divide:
      r = sw::divide(x, y);
      break;
  }
  return {r.value.bits(), r.conditions};
}

Outcome squareRootOnHardware(ExtendedBits a) {
  volatile long double x = hardware(a);
  volatile long double r = 0;
  clearFlags();
  r = __builtin_sqrtl(x);
  const unsigned conditions = readFlags();
  return {bitsOf(r), conditions};
}

Outcome squareRootOnSoftware(ExtendedBits a) {
  const sw::Result r = sw::squareRoot(Soft::fromBits(a));
  return {r.value.bits(), r.conditions};
}

// Counts the differences and keeps the first few for the report.
class Differences {
 public:
  void record(const std::string& what, const std::string& hardware, const std::string& software) {
    if (++count_ <= 12)
      examples_ += "\n  " + what + ": hardware " + hardware + ", software " + software;
  }
  int count() const { return count_; }
  const std::string& examples() const { return examples_; }

 private:
  int count_ = 0;
  std::string examples_;
};

void compareBinary(Binary op, ExtendedBits a, ExtendedBits b, Differences& differences) {
  const Outcome h = onHardware(op, a, b);
  const Outcome s = onSoftware(op, a, b);
  if (!(h == s)) differences.record(show(a) + " " + nameOf(op) + " " + show(b), show(h), show(s));
}

struct Relations {
  bool less, lessOrEqual, equal;
  unsigned orderedConditions, quietConditions;
  friend bool operator==(const Relations&, const Relations&) = default;
};

std::string show(const Relations& r) {
  char text[48];
  std::snprintf(text, sizeof text, "< %d <= %d == %d [%02x %02x]", r.less, r.lessOrEqual, r.equal,
                r.orderedConditions, r.quietConditions);
  return text;
}

Relations relationsOnHardware(ExtendedBits a, ExtendedBits b) {
  volatile long double x = hardware(a);
  volatile long double y = hardware(b);
  volatile bool result = false;
  Relations r{};
  clearFlags();
  result = x < y;
  r.orderedConditions = readFlags();
  r.less = result;
  result = x <= y;
  r.lessOrEqual = result;
  clearFlags();
  result = x == y;
  r.quietConditions = readFlags();
  r.equal = result;
  return r;
}

Relations relationsOnSoftware(ExtendedBits a, ExtendedBits b) {
  const Soft x = Soft::fromBits(a);
  const Soft y = Soft::fromBits(b);
  const sw::Comparison ordered = sw::compareSignaling(x, y);
  const sw::Comparison quiet = sw::compareQuiet(x, y);
  return {x < y, x <= y, x == y, ordered.conditions, quiet.conditions};
}

void compareRelations(ExtendedBits a, ExtendedBits b, Differences& differences) {
  const Relations h = relationsOnHardware(a, b);
  const Relations s = relationsOnSoftware(a, b);
  if (!(h == s)) differences.record(show(a) + " vs " + show(b), show(h), show(s));
}

// Everything about one value that takes no second operand.
struct UnaryOutcomes {
  Outcome root;
  std::uint32_t single;
  unsigned singleConditions;
  std::int64_t rounded, truncated;
  unsigned roundedConditions, truncatedConditions;
  ExtendedBits negated, absolute;
  bool nan, infinite, zeroOrDenormal, sign;
  friend bool operator==(const UnaryOutcomes&, const UnaryOutcomes&) = default;
};

std::string show(const UnaryOutcomes& u) {
  char text[200];
  std::snprintf(text, sizeof text,
                "sqrt %s single %08x [%02x] round %" PRId64 " [%02x] trunc %" PRId64
                " [%02x] neg %s abs %s nan %d inf %d zd %d sign %d",
                show(u.root).c_str(), u.single, u.singleConditions, u.rounded, u.roundedConditions,
                u.truncated, u.truncatedConditions, show(u.negated).c_str(),
                show(u.absolute).c_str(), u.nan, u.infinite, u.zeroOrDenormal, u.sign);
  return text;
}

UnaryOutcomes unaryOnHardware(ExtendedBits a) {
  UnaryOutcomes u{};
  u.root = squareRootOnHardware(a);
  volatile long double x = hardware(a);
  volatile Single single = 0;
  clearFlags();
  single = static_cast<Single>(x);
  u.singleConditions = readFlags();
  u.single = numeric::bitsOf(single);
  // The integer stores: the library's llrintl is the coprocessor's fistp, in either rounding.
  clearFlags();
  u.rounded = llrintl(x);
  u.roundedConditions = readFlags();
  std::fesetround(FE_TOWARDZERO);
  clearFlags();
  u.truncated = llrintl(x);
  u.truncatedConditions = readFlags();
  std::fesetround(FE_TONEAREST);
  const Hard h{x};
  u.negated = (-h).bits();
  u.absolute = absoluteValue(h).bits();
  u.nan = isNaN(h);
  u.infinite = isInfinite(h);
  u.zeroOrDenormal = isZeroOrDenormal(h);
  u.sign = signBit(h);
  return u;
}

UnaryOutcomes unaryOnSoftware(ExtendedBits a) {
  // The comparisons before this one may have left conditions noted.
  discardPendingConditions(Soft{});
  UnaryOutcomes u{};
  u.root = squareRootOnSoftware(a);
  const Soft x = Soft::fromBits(a);
  const sw::SingleResult single = sw::toSingle(x);
  u.single = numeric::bitsOf(single.value);
  u.singleConditions = single.conditions;
  const sw::IntegerResult rounded = sw::roundToInt64(x);
  const sw::IntegerResult truncated = sw::truncateToInt64(x);
  u.rounded = rounded.value;
  u.roundedConditions = rounded.conditions;
  u.truncated = truncated.value;
  u.truncatedConditions = truncated.conditions;
  // The checked conversions agree with the core where they raise nothing.
  if (((rounded.conditions | truncated.conditions) & sw::kErrorConditions) == 0) {
    EXPECT_EQ(roundToInt64(x), rounded.value);
    EXPECT_EQ(truncateToInt64(x), truncated.value);
  }
  u.negated = (-x).bits();
  u.absolute = absoluteValue(x).bits();
  u.nan = isNaN(x);
  u.infinite = isInfinite(x);
  u.zeroOrDenormal = isZeroOrDenormal(x);
  u.sign = signBit(x);
  discardPendingConditions(Soft{});
  return u;
}

void compareUnary(ExtendedBits a, Differences& differences) {
  const UnaryOutcomes h = unaryOnHardware(a);
  const UnaryOutcomes s = unaryOnSoftware(a);
  if (!(h == s)) differences.record(show(a), show(h), show(s));
}

Outcome fromSingleOnHardware(std::uint32_t bits) {
  volatile Single s = numeric::singleFromBits(bits);
  volatile long double r = 0;
  clearFlags();
  r = s;
  const unsigned conditions = readFlags();
  return {bitsOf(r), conditions};
}

Outcome fromSingleOnSoftware(std::uint32_t bits) {
  const sw::Result r = sw::fromSingle(numeric::singleFromBits(bits));
  return {r.value.bits(), r.conditions};
}

Outcome fromDoubleOnHardware(std::uint64_t bits) {
  volatile double d = std::bit_cast<double>(bits);
  volatile long double r = 0;
  clearFlags();
  r = d;
  const unsigned conditions = readFlags();
  return {bitsOf(r), conditions};
}

Outcome fromDoubleOnSoftware(std::uint64_t bits) {
  const sw::Result r = sw::fromDouble(std::bit_cast<double>(bits));
  return {r.value.bits(), r.conditions};
}

// Operands for toSingle and the integer stores: around the Single range and its denormals, and
// around the integers with halves.
ExtendedBits conversionOperand(OperandSource& source) {
  switch (source.below(5)) {
    case 0:
      return source.withExponent(0x3FFF - 160 + source.below(40));  // Single denormals
    case 1:
      return source.withExponent(0x3FFF + 120 + source.below(16));  // Single overflow
    case 2: {
      // Integers and halves up to 2^64, the ties of rounding to an integer.
      const int exponent = 0x3FFF - 3 + source.below(68);
      ExtendedBits b = source.withExponent(exponent);
      const int fractionBits = 63 - (exponent - 0x3FFF);
      if (fractionBits > 0 && fractionBits < 64 && source.chance(50)) {
        b.significand &= kOnes << (fractionBits - 1);
      }
      return b;
    }
    case 3: {
      // Ties of rounding to 24 bits.
      ExtendedBits b = source.withExponent(0x3FFF - 140 + source.below(280));
      if ((b.signExponent & 0x7FFF) != 0 && source.chance(50)) {
        b.significand = (b.significand & (kOnes << 40)) | (std::uint64_t{1} << 39);
      }
      return b;
    }
    default:
      return source.any();
  }
}

// The number of random operands for each operation; the long run takes more.
int randomCount() {
  const char* scale = std::getenv("SMEAR_LONG_TESTS");
  return scale != nullptr && *scale != '\0' ? 20'000'000 : 400'000;
}

class SoftwareAgainstHardware : public ::testing::Test {
 protected:
  void TearDown() override {
    std::fesetround(FE_TONEAREST);
    clearFlags();
  }
};

TEST_F(SoftwareAgainstHardware, EveryPairOfChosenValues) {
  const std::vector<ExtendedBits> values = chosenValues();
  Differences differences;
  for (ExtendedBits a : values) {
    compareUnary(a, differences);
    for (ExtendedBits b : values) {
      for (Binary op : {Binary::Add, Binary::Subtract, Binary::Multiply, Binary::Divide}) {
        compareBinary(op, a, b, differences);
      }
      compareRelations(a, b, differences);
    }
  }
  EXPECT_EQ(differences.count(), 0) << differences.examples();
}

TEST_F(SoftwareAgainstHardware, RandomSumsAndDifferences) {
  OperandSource source(1);
  Differences differences;
  for (int i = randomCount(); i > 0; --i) {
    const auto [a, b] = source.pairForAddition();
    compareBinary(Binary::Add, a, b, differences);
    compareBinary(Binary::Subtract, a, b, differences);
  }
  EXPECT_EQ(differences.count(), 0) << differences.examples();
}

TEST_F(SoftwareAgainstHardware, RandomProducts) {
  OperandSource source(2);
  Differences differences;
  for (int i = randomCount() * 2; i > 0; --i) {
    const auto [a, b] = source.pairForProduct(false);
    compareBinary(Binary::Multiply, a, b, differences);
  }
  EXPECT_EQ(differences.count(), 0) << differences.examples();
}

TEST_F(SoftwareAgainstHardware, RandomQuotients) {
  OperandSource source(3);
  Differences differences;
  for (int i = randomCount() * 2; i > 0; --i) {
    const auto [a, b] = source.pairForProduct(true);
    compareBinary(Binary::Divide, a, b, differences);
  }
  EXPECT_EQ(differences.count(), 0) << differences.examples();
}

TEST_F(SoftwareAgainstHardware, RandomComparisons) {
  OperandSource source(4);
  Differences differences;
  for (int i = randomCount(); i > 0; --i) {
    const auto [a, b] = source.pairForAddition();
    compareRelations(a, b, differences);
    compareRelations(a, a, differences);
  }
  EXPECT_EQ(differences.count(), 0) << differences.examples();
}

TEST_F(SoftwareAgainstHardware, RandomRootsConversionsAndPredicates) {
  OperandSource source(5);
  Differences differences;
  for (int i = randomCount() * 2; i > 0; --i) compareUnary(conversionOperand(source), differences);
  // Exact squares and their neighbours.
  for (int i = randomCount() / 4; i > 0; --i) {
    const std::uint64_t root = (source.bits() | kTop) >> 32;
    ExtendedBits square = make(static_cast<std::uint16_t>(source.below(0x7FFE) + 1), root * root);
    square.significand <<= __builtin_clzll(square.significand);
    square.significand += static_cast<std::uint64_t>(source.below(3)) - 1;
    if ((square.significand & kTop) == 0) square.significand = kTop;
    compareUnary(square, differences);
  }
  EXPECT_EQ(differences.count(), 0) << differences.examples();
}

TEST_F(SoftwareAgainstHardware, EverySingleKindAndManyRandomSingles) {
  OperandSource source(6);
  Differences differences;
  const auto compare = [&](std::uint32_t bits) {
    const Outcome h = fromSingleOnHardware(bits);
    const Outcome s = fromSingleOnSoftware(bits);
    char what[16];
    std::snprintf(what, sizeof what, "%08x", bits);
    if (!(h == s)) differences.record(what, show(h), show(s));
  };
  for (std::uint32_t bits :
       {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x7F7FFFFFu, 0x7F800000u,
        0xFF800000u, 0x7FC00000u, 0x7F800001u, 0xFFBFFFFFu, 0x3F800000u}) {
    compare(bits);
  }
  for (int i = randomCount(); i > 0; --i) {
    std::uint32_t bits = static_cast<std::uint32_t>(source.bits());
    if (source.chance(10)) bits &= 0x807FFFFFu;  // denormals
    if (source.chance(10)) bits |= 0x7F800000u;  // NaNs
    compare(bits);
  }
  EXPECT_EQ(differences.count(), 0) << differences.examples();
}

TEST_F(SoftwareAgainstHardware, EveryDoubleKindAndManyRandomDoubles) {
  OperandSource source(8);
  Differences differences;
  const auto compare = [&](std::uint64_t bits) {
    const Outcome h = fromDoubleOnHardware(bits);
    const Outcome s = fromDoubleOnSoftware(bits);
    char what[24];
    std::snprintf(what, sizeof what, "%016" PRIx64, bits);
    if (!(h == s)) differences.record(what, show(h), show(s));
  };
  for (std::uint64_t bits : {0x0000000000000000ULL, 0x8000000000000000ULL, 0x0000000000000001ULL,
                             0x800FFFFFFFFFFFFFULL, 0x0010000000000000ULL, 0x7FEFFFFFFFFFFFFFULL,
                             0x7FF0000000000000ULL, 0xFFF0000000000000ULL, 0x7FF8000000000000ULL,
                             0x7FF0000000000001ULL, 0xFFF7FFFFFFFFFFFFULL, 0x3FF0000000000000ULL}) {
    compare(bits);
  }
  for (int i = randomCount(); i > 0; --i) {
    std::uint64_t bits = source.bits();
    if (source.chance(10)) bits &= 0x800FFFFFFFFFFFFFULL;  // denormals
    if (source.chance(10)) bits |= 0x7FF0000000000000ULL;  // NaNs
    compare(bits);
  }
  EXPECT_EQ(differences.count(), 0) << differences.examples();
}

TEST_F(SoftwareAgainstHardware, IntegersWidenExactly) {
  OperandSource source(7);
  int differences = 0;
  const auto compare = [&](std::int64_t n) {
    volatile std::int64_t v = n;
    volatile long double r = 0;
    clearFlags();
    r = static_cast<long double>(v);
    EXPECT_EQ(readFlags(), 0u);
    differences += !(bitsOf(r) == Soft::fromInteger(n).bits());
  };
  for (std::int64_t n :
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, INT64_MIN, INT64_MAX}) {
    compare(n);
  }
  for (int i = randomCount(); i > 0; --i) {
    std::uint64_t n = source.bits() >> source.below(64);
    if (source.chance(50)) n = 0 - n;
    compare(static_cast<std::int64_t>(n));
  }
  EXPECT_EQ(differences, 0);
}

#endif  // SMEAR_HAVE_X87_EXTENDED

// ---------------------------------------------------------------------------------------------
// sine and cosine: written once for both arithmetics, so the bits must agree; and both within
// one unit in the last place of the exact value.

__float128 quadOf(ExtendedBits b) {
  const int field = b.signExponent & 0x7FFF;
  const __float128 magnitude =
      ldexpq(static_cast<__float128>(b.significand), (field == 0 ? 1 : field) - 16383 - 63);
  return (b.signExponent & 0x8000) ? -magnitude : magnitude;
}

struct Accuracy {
  double worst = 0;  // in units of the extended last place of the exact value
  int correctlyRounded = 0, total = 0;

  void add(ExtendedBits got, __float128 exact) {
    const __float128 ulp = ldexpq(static_cast<__float128>(1), ilogbq(exact) - 63);
    const double error = static_cast<double>(fabsq(quadOf(got) - exact) / ulp);
    worst = std::max(worst, error);
    correctlyRounded += error <= 0.5;
    ++total;
  }
  void print(const char* path) const {
    std::printf(
        "sine/cosine, %s arithmetic: %d results, largest error %.3f ulp, %.2f%% correctly "
        "rounded\n",
        path, total, worst, 100.0 * correctlyRounded / total);
  }
};

#if SMEAR_HAVE_X87_EXTENDED
// The exact square is made two ways: Dekker's splitting on the coprocessor, the 128-bit product
// in software where the square and its rest are normal. Both give the same two parts, whose
// sum is the exact square there; at the ends of the range, the same bits all the same.
TEST_F(SoftwareAgainstHardware, ExactSquares) {
  std::mt19937_64 generator(77);
  int differences = 0;
  for (int i = 0; i < 200000; ++i) {
    // Mostly 2^-40 to 2^8, both signs; every tenth a significand with a long run of ones or
    // zeros; every fourth anywhere in the range, denormals and unnormals among them.
    std::uint64_t significand = generator() | kTop;
    if (i % 10 == 0) significand = i % 20 == 0 ? ~(generator() >> 40) : kTop | (generator() >> 40);
    const bool anywhere = i % 4 == 3;
    if (anywhere && i % 8 == 7) significand &= ~kTop;
    const auto exponent = static_cast<std::uint16_t>(anywhere ? generator() % 0x7FFF
                                                              : 0x3FFF - 40 + generator() % 49);
    const ExtendedBits x =
        make(static_cast<std::uint16_t>(exponent | ((i & 1) << 15)), significand);
    Soft sh, sl;
    numeric::exactSquare(Soft::fromBits(x), sh, sl);
    Hard hh, hl;
    numeric::exactSquare(Hard::fromBits(x), hh, hl);
    numeric::resetArithmeticEnvironment();  // what either arithmetic noted
    differences += !(sh.bits() == hh.bits()) + !(sl.bits() == hl.bits());
    if (!anywhere) {
      const __float128 q = quadOf(x);
      ASSERT_TRUE(quadOf(sh.bits()) + quadOf(sl.bits()) == q * q) << i;
    }
  }
  EXPECT_EQ(differences, 0);
}
#endif

TEST_F(CheckedOperators, SineAndCosineWithinOneUnitAndTheSameOnBothArithmetics) {
  std::mt19937_64 generator(20261224);
  Accuracy software, hardware;
  int differences = 0;
  for (int i = 0; i < 200000; ++i) {
    // |x| from 2^-20 to 2^31, the last one accepted.
    const auto exponent = static_cast<std::uint16_t>(0x3FFF - 20 + generator() % 51);
    ExtendedBits x =
        make(static_cast<std::uint16_t>(exponent | ((i & 1) << 15)), generator() | kTop);
    if (i % 1000 == 0) x = make(0x401E, kTop);
    const __float128 exact[] = {sinq(quadOf(x)), cosq(quadOf(x))};
    const Soft sx = Soft::fromBits(x);
    const ExtendedBits results[] = {numeric::sine(sx).bits(), numeric::cosine(sx).bits()};
    for (int k = 0; k < 2; ++k) software.add(results[k], exact[k]);
#if SMEAR_HAVE_X87_EXTENDED
    const Hard hx = Hard::fromBits(x);
    const ExtendedBits hardwareResults[] = {numeric::sine(hx).bits(), numeric::cosine(hx).bits()};
    for (int k = 0; k < 2; ++k) {
      hardware.add(hardwareResults[k], exact[k]);
      differences += !(hardwareResults[k] == results[k]);
    }
#endif
  }
  EXPECT_LT(software.worst, 1.0);
  EXPECT_GT(software.correctlyRounded, software.total * 0.95);
  software.print("software");
#if SMEAR_HAVE_X87_EXTENDED
  EXPECT_EQ(differences, 0);
  EXPECT_LT(hardware.worst, 1.0);
  EXPECT_GT(hardware.correctlyRounded, hardware.total * 0.95);
  hardware.print("hardware");
#endif
}

}  // namespace
