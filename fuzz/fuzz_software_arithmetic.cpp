// The software 80-bit arithmetic against the coprocessor, operand by operand: any two 80-bit
// values (every encoding, aimed at the edges of the range and at rounding ties) and an
// operation. The core operations must give the same bits and the same conditions as the
// coprocessor instruction between a clearing and a reading of its flags; the checked types
// must end the program with the same error, or give the same result, for short chains of
// operations ending where a result leaves the format, and for sine, cosine and rounding to a
// 16-bit integer.
#include <cfenv>
#include <cstdint>
#include <cstring>

#include "coprocessor.h"
#include "fuzzing.h"
#include "numeric/arithmetic_environment.h"
#include "numeric/hardware_extended_real.h"
#include "numeric/rounding.h"
#include "numeric/software_extended_real.h"
#include "numeric/trigonometry.h"

#if SMEAR_HAVE_X87_EXTENDED

namespace {

using fuzzing::Input;
using fuzzing::require;
using numeric::ExtendedBits;
using Soft = numeric::SoftwareExtendedReal;
using Hard = numeric::HardwareExtendedReal;
namespace sw = numeric::software;

// The 80-bit format stores its leading integer bit explicitly, as bit 63 of the significand.
// Normal numbers have it set; denormals have it clear.
constexpr std::uint64_t kTop = 0x8000000000000000ULL;

// Values at the edges of the rules.
constexpr ExtendedBits kChosen[] = {
    {0, 0},
    {0, 1},
    {0, 3},
    {0, 0x7FFFFFFFFFFFFFFFULL},
    {0, kTop},  // pseudo-denormal
    {0, kTop | 1},
    {1, kTop},
    {1, ~0ULL},
    {0x3FFF, kTop},
    {0x3FFF, kTop | 1},
    {0x3FFE, ~0ULL},
    {0x3FBF, kTop},
    {0x403D, ~0ULL},
    {0x403E, kTop},
    {0x403C, ~0ULL},
    {0x407E, 0xFFFFFF8000000000ULL},
    {0x407E, 0xFFFFFF7FFFFFFFFFULL},
    {0x3F81, kTop},
    {0x3F6A, kTop},
    {0x3F69, kTop},
    {0x3F69, kTop | 1},
    {0x401E, kTop},  // 2^31
    {0x400D, 0xFFFF000000000000ULL},
    {0x400E, 0xFFFF000000000000ULL},
    {0x7FFE, ~0ULL},
    {0x7FFF, kTop},                   // infinity
    {0x7FFF, 0xC000000000000000ULL},  // the default NaN
    {0x7FFF, 0xC000000000000001ULL},
    {0x7FFF, kTop | 1},               // signalling
    {0x7FFF, 0x4000000000000000ULL},  // pseudo-NaN
    {0x7FFF, 0},                      // pseudo-infinity
    {0x3FFF, 0x4000000000000000ULL},  // unnormal
    {0x0001, 0},                      // unnormal zero
};
constexpr int kChosenCount = sizeof kChosen / sizeof kChosen[0];

// Gives a significand for a normal number: bit 63 is set in every case, since the shifts go no
// further than 63 and both masks keep that bit. A shift of 60 leaves only the top four bits in
// use; with a run of ones, a shift of 63 leaves just the integer bit.
std::uint64_t significand(Input& in) {
  std::uint64_t s = in.take<std::uint64_t>() | kTop;
  switch (in.below(4)) {
    case 0:
      s &= ~0ULL << in.below(64);  // trailing zeros: products and sums land on ties
      break;
    case 1:
      s = ~0ULL << in.below(64);  // a run of ones
      break;
    default:
      break;
  }
  return s;
}

// Picks one of eight kinds of operand. The first operand has no other to sit beside, so its case 5
// falls through to the ordinary normal numbers.
ExtendedBits operand(Input& in, const ExtendedBits* other) {
  const std::uint16_t sign = in.flag() ? 0x8000 : 0;
  switch (in.below(8)) {
    case 0: {
      ExtendedBits b;
      b.significand = in.take<std::uint64_t>();
      b.signExponent = in.take<std::uint16_t>();
      return b;  // any encoding
    }
    case 1: {
      ExtendedBits b = kChosen[in.below(kChosenCount)];
      b.signExponent |= sign;
      return b;
    }
    case 2:  // near 1
      // 0x3FFF is the exponent of 1. A distance of 70 either way is more than the 64 bits of the
      // significand, so sums with a value near 1 can also have one operand lie wholly below the
      // other's last bit.
      return {static_cast<std::uint16_t>(sign | (0x3FFF + in.between(-70, 70))), significand(in)};
    case 3:  // denormals
      // With exponent 0, shifting by at least 1 clears the integer bit, and shifting by at most 63
      // keeps the value from becoming zero: 63 leaves 1, the smallest denormal.
      return {sign, significand(in) >> in.between(1, 63)};
    case 4:  // near the top and the bottom of the range
      // 0x7FFE is the largest finite exponent and 1 the smallest normal one; each end is covered
      // to a depth of 70 exponents.
      return {
          static_cast<std::uint16_t>(sign | (in.flag() ? 0x7FFE - in.below(70) : 1 + in.below(70))),
          significand(in)};
    case 5:
      if (other != nullptr) {
        // Beside the other operand: cancellation, and every small exponent distance.
        const int e = (other->signExponent & 0x7FFF) + in.between(-3, 3);
        // Shifting the random bits right by n leaves the top n bits equal to the other operand's.
        // With n = 60 only the last four bits can differ, so a subtraction at equal exponents
        // cancels nearly everything.
        std::uint64_t s = other->significand ^ (in.take<std::uint64_t>() >> in.below(64));
        // A positive exponent gets its integer bit, so the value is normal. At 0 or below the
        // significand is left alone and the clamp makes the exponent 0; the upper clamp keeps the
        // result finite even beside an infinity or a NaN.
        if (e > 0) s |= kTop;
        return {static_cast<std::uint16_t>(sign | std::clamp(e, 0, 0x7FFE)), s};
      }
      [[fallthrough]];
    default:
      return {static_cast<std::uint16_t>(sign | in.between(1, 0x7FFE)), significand(in)};
  }
}

using testing_support::bitsOf;
using testing_support::hardware;
using testing_support::readFlags;

// Compared as a whole, so both sides must fill the same members for an operation. Members that an
// operation does not use stay zero from the initialisation of the outcome.
struct Outcome {
  ExtendedBits bits;
  std::uint64_t other = 0;  // an integer or Single result, or an ordering
  unsigned conditions = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The last name is the count, 12, and is also the choice that selects the chains, so a new
// operation goes before it.
enum Operation {
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kSquareRoot,
  kToSingle,
  kFromSingle,
  kRound,
  kTruncate,
  kCompareOrdered,
  kCompareQuiet,
  kFromInteger,
  kCoreOperations
};

// The coprocessor's instruction on operands from memory, its result stored back, between
// clearing and reading the flags.
Outcome onHardware(int op, ExtendedBits a, ExtendedBits b, std::uint64_t raw) {
  // Volatile operands and result force a real load, instruction and store between the two flag
  // accesses. Otherwise the compiler could compute the result beforehand or move it past them, and
  // the flags would not belong to it.
  volatile long double x = hardware(a);
  volatile long double y = hardware(b);
  volatile long double r = 0;
  Outcome o{};
  std::feclearexcept(FE_ALL_EXCEPT);
  switch (op) {
    case kAdd:
      r = x + y;
      break;
    case kSubtract:
      r = x - y;
      break;
    case kMultiply:
      r = x * y;
      break;
    case kDivide:
      r = x / y;
      break;
    case kSquareRoot: {
      long double v = x;
      asm volatile("fsqrt" : "+t"(v));
      r = v;
      break;
    }
    case kToSingle: {
      volatile float s = static_cast<float>(x);
      o.other = numeric::bitsOf(s);
      break;
    }
    case kFromSingle: {
      volatile float s = numeric::singleFromBits(static_cast<std::uint32_t>(raw));
      // Cleared again once the single is in memory, so that only the load that widens it to 80
      // bits is measured.
      std::feclearexcept(FE_ALL_EXCEPT);
      r = s;
      break;
    }
    case kRound:
    case kTruncate: {
      // fistp rounds by the current rounding mode, so truncation needs the mode changed first.
      // 2.75 stores 3 to nearest and 2 toward zero; the tie 2.5 stores 2 either way, as nearest
      // goes to even.
      if (op == kTruncate) std::fesetround(FE_TOWARDZERO);
      std::feclearexcept(FE_ALL_EXCEPT);
      std::int64_t n;
      const long double v = x;
      // The instruction pops its operand, which is why the top of the register stack is listed as
      // clobbered.
      asm volatile("fistpll %0" : "=m"(n) : "t"(v) : "st");
      o.conditions = readFlags();
      // Without this the rounding toward zero would carry over into later operations.
      std::fesetround(FE_TONEAREST);
      o.other = static_cast<std::uint64_t>(n);
      return o;
    }
    case kCompareOrdered:
    case kCompareQuiet: {
      // fcomi for the ordered comparison, fucomi for the quiet one; ZF, PF, CF give the order.
      const long double u = x, v = y;
      // The three conditions are saved inside the same asm statement, because the processor flags
      // do not survive reliably to the next one.
      std::uint8_t zf, pf, cf;
      if (op == kCompareOrdered) {
        asm volatile("fcomi %%st(1), %%st\n\tsete %0\n\tsetp %1\n\tsetb %2"
                     : "=q"(zf), "=q"(pf), "=q"(cf)
                     : "t"(u), "u"(v)
                     : "cc");
      } else {
        asm volatile("fucomi %%st(1), %%st\n\tsete %0\n\tsetp %1\n\tsetb %2"
                     : "=q"(zf), "=q"(pf), "=q"(cf)
                     : "t"(u), "u"(v)
                     : "cc");
      }
      o.conditions = readFlags();
      // An unordered comparison sets all three flags, so parity is tested first; otherwise a NaN
      // would count as equal. The codes are 0 less, 1 equal, 2 greater, 3 unordered, and must
      // agree with orderCode.
      o.other = pf ? 3 : (zf ? 1 : (cf ? 0 : 2));
      return o;
    }
    case kFromInteger:
      r = static_cast<long double>(static_cast<std::int64_t>(raw));
      break;
  }
  o.conditions |= readFlags();
  o.bits = op == kToSingle ? ExtendedBits{} : bitsOf(r);
  return o;
}

std::uint64_t orderCode(sw::Ordering o) {
  switch (o) {
    case sw::Ordering::Less:
      return 0;
    case sw::Ordering::Equal:
      return 1;
    case sw::Ordering::Greater:
      return 2;
    default:
      return 3;
  }
}

// Mirrors onHardware case by case, but takes the conditions from the returned values instead of
// the flag register.
Outcome onSoftware(int op, ExtendedBits a, ExtendedBits b, std::uint64_t raw) {
  const Soft x = Soft::fromBits(a), y = Soft::fromBits(b);
  sw::Result r{};
  Outcome o{};
  switch (op) {
    case kAdd:
      r = sw::add(x, y);
      break;
    case kSubtract:
      r = sw::subtract(x, y);
      break;
    case kMultiply:
      r = sw::multiply(x, y);
      break;
    case kDivide:
      r = sw::divide(x, y);
      break;
    case kSquareRoot:
      r = sw::squareRoot(x);
      break;
    case kToSingle: {
      const sw::SingleResult s = sw::toSingle(x);
      o.other = numeric::bitsOf(s.value);
      o.conditions = s.conditions;
      return o;
    }
    case kFromSingle:
      r = sw::fromSingle(numeric::singleFromBits(static_cast<std::uint32_t>(raw)));
      break;
    case kRound:
    case kTruncate: {
      const sw::IntegerResult n = op == kRound ? sw::roundToInt64(x) : sw::truncateToInt64(x);
      o.other = static_cast<std::uint64_t>(n.value);
      o.conditions = n.conditions;
      return o;
    }
    case kCompareOrdered:
    case kCompareQuiet: {
      const sw::Comparison c =
          op == kCompareOrdered ? sw::compareSignaling(x, y) : sw::compareQuiet(x, y);
      o.other = orderCode(c.ordering);
      o.conditions = c.conditions;
      return o;
    }
    case kFromInteger:
      // Every 64-bit integer fits the 64-bit significand exactly, so the conversion never rounds
      // and has no conditions to report.
      r = {sw::fromInteger(static_cast<std::int64_t>(raw)), 0};
      break;
  }
  o.bits = r.value.bits();
  o.conditions = r.conditions;
  return o;
}

// The checked types through a short chain; what the program would see: the error it ends with,
// or the result's bits.
struct Seen {
  int error = 0;
  ExtendedBits bits;
  std::uint64_t other = 0;
  bool operator==(const Seen&) const = default;
};

// Runs one instruction sequence for either type: x carries the running result and y stays the
// second operand. Instantiated with the same arguments for both types, so any difference comes
// from the arithmetic.
template <class R>
Seen chain(const std::uint8_t* steps, int count, ExtendedBits a, ExtendedBits b, int end) {
  // Starts each run from the same environment, so nothing left by the other type's run can
  // influence this one.
  numeric::resetArithmeticEnvironment();
  Seen seen;
  seen.error = fuzzing::errorOf([&] {
    R x = R::fromBits(a);
    const R y = R::fromBits(b);
    // With a count of 0 the operand goes straight to the final conversion.
    for (int i = 0; i < count; ++i) {
      switch (steps[i] % 10) {
        case 0:
          x = x + y;
          break;
        case 1:
          x = x - y;
          break;
        case 2:
          x = x * y;
          break;
        case 3:
          x = x / y;
          break;
        case 4:
          x = squareRoot(x);
          break;
        case 5:
          x = -x;
          break;
        case 6:
          x = absoluteValue(x);
          break;
        case 7:
          // This and the next two steps change x only when the comparison holds, so a wrong
          // ordering shows up in the result.
          if (x < y) x = y;
          break;
        case 8:
          if (x <= y) x = x + x;
          break;
        default:
          // Equal finite values give zero; equal infinities make the subtraction invalid.
          if (x == y) x = y - x;
          break;
      }
    }
    // The result before the final conversion; the sine and cosine endings replace it with their
    // own bits.
    seen.bits = x.bits();
    switch (end % 5) {
      case 0:
        seen.other = numeric::bitsOf(toSingle(x));
        break;
      case 1:
        seen.other = static_cast<std::uint64_t>(numeric::roundToInteger(x));
        break;
      case 2:
        seen.bits = numeric::sine(x).bits();
        seen.other = numeric::bitsOf(toSingle(numeric::sine(x)));
        break;
      case 3:
        seen.bits = numeric::cosine(x).bits();
        seen.other = numeric::bitsOf(toSingle(numeric::cosine(x)));
        break;
      default:
        // Within the range both types promise for integer conversions.
        if (!isNaN(x) && absoluteValue(x) < R::fromInteger(std::int64_t{1} << 62)) {
          // Packs both conversions into one word, the truncated one moved up a bit. For 2.75,
          // rounding gives 3 and truncation 2, so the word is 3 ^ 4 = 7.
          seen.other = static_cast<std::uint64_t>(roundToInt64(x)) ^
                       (static_cast<std::uint64_t>(truncateToInt64(x)) << 1);
        } else {
          // NaNs and values of 2^62 or more in size take the conversion to Single instead.
          seen.other = numeric::bitsOf(toSingle(x));
        }
        break;
    }
  });
  // Placed outside the guarded call, so it also runs when the chain stopped at an error.
  numeric::resetArithmeticEnvironment();
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One start serves many inputs. The machine is started again only after a chain that ended the
  // program.
  static bool poweredOn = false;
  if (!poweredOn) {
    testing_support::powerOnReportingToStream(testing_support::freshQuietHost());
    poweredOn = true;
  }
  Input in(data, size);
  // Gives 0 to 12: the values below 12 are single core operations, 12 is a chain.
  const int op = in.below(kCoreOperations + 1);
  const ExtendedBits a = operand(in, nullptr);
  // Drawn after a, since it may be built from a's exponent and significand.
  const ExtendedBits b = operand(in, &a);
  const auto raw = in.take<std::uint64_t>();

  if (op < kCoreOperations) {
    const Outcome h = onHardware(op, a, b, raw);
    const Outcome s = onSoftware(op, a, b, raw);
    // Leaves no exception flags from this comparison for whatever runs next.
    std::feclearexcept(FE_ALL_EXCEPT);
    // Printed ahead of the check, so the operands and both results are on record when it fails.
    if (!(h == s)) {
      std::fprintf(stderr, "op %d a %04x:%016llx b %04x:%016llx raw %016llx\n", op, a.signExponent,
                   static_cast<unsigned long long>(a.significand), b.signExponent,
                   static_cast<unsigned long long>(b.significand),
                   static_cast<unsigned long long>(raw));
      std::fprintf(stderr, "hardware %04x:%016llx %llx [%02x], software %04x:%016llx %llx [%02x]\n",
                   h.bits.signExponent, static_cast<unsigned long long>(h.bits.significand),
                   static_cast<unsigned long long>(h.other), h.conditions, s.bits.signExponent,
                   static_cast<unsigned long long>(s.bits.significand),
                   static_cast<unsigned long long>(s.other), s.conditions);
    }
    require(h == s, "the software operation gives the coprocessor's bits and conditions");
    return 0;
  }

  std::uint8_t steps[4] = {};
  // At most 4, the size of steps.
  const int count = in.below(5);
  for (int i = 0; i < count; ++i) steps[i] = in.byte();
  const int end = in.byte();
  const Seen h = chain<Hard>(steps, count, a, b, end);
  const Seen s = chain<Soft>(steps, count, a, b, end);
  if (!(h == s)) {
    std::fprintf(stderr,
                 "chain a %04x:%016llx b %04x:%016llx end %d: hardware %d %llx, software %d %llx\n",
                 a.signExponent, static_cast<unsigned long long>(a.significand), b.signExponent,
                 static_cast<unsigned long long>(b.significand), end, h.error,
                 static_cast<unsigned long long>(h.other), s.error,
                 static_cast<unsigned long long>(s.other));
  }
  require(h == s, "both arithmetics end with the same error or give the same result");
  if (h.error != 0) {
    // The program ended: start the machine again
    testing_support::powerOnReportingToStream(testing_support::freshQuietHost());
  }
  return 0;
}

#else

// Keeps the entry point in place, so the target still builds and accepts every input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) {
  return 0;  // without the coprocessor's format there is nothing to compare with
}

#endif
