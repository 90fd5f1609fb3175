#pragma once
// The steps of one frame, written once for both arithmetics and for the variables they work
// on: the routine's own, or those of the frame made ahead (frame_ahead.h).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "display/point_handover.h"
#include "drawing/block_transfer.h"
#include "drawing/circle.h"
#include "drawing/paint.h"
#include "errors/run_time_errors.h"
#include "numeric/extended_real.h"
#include "numeric/random.h"
#include "numeric/rounding.h"
#include "numeric/sine_cosine.h"
#include "numeric/stored_single.h"
#include "numeric/trigonometry.h"
#include "smear/smear_program.h"

namespace smear::detail {
// Of the file that includes it alone: GCC then inlines the steps that are called once, as it
// does not for a function that other files may call too.
namespace {

using numeric::ExtendedReal;

// The module's code segment and the offsets just after each call in it, which a run-time
// error report names.
constexpr std::uint16_t kCodeSegment = 0x1000;
enum CallSite : std::uint16_t {
  kSetScreenMode = 0x0019,
  kNextRandom = 0x0031,
  kCosine = 0x0058,
  kSine = 0x00A4,
  kSetFirstPoint = 0x0127,
  kDrawCircle = 0x0160,
  kRoundToInteger = 0x0155,
  kPaintRegion = 0x0194,
  kSetSecondPoint = 0x0236,
  kGetBlock = 0x0246,
  kPutBlock = 0x0264,
  kPollKey = 0x026F,
  kAssignString = 0x027A,
  kSetColor = 0x02A1,
  kPrintLine = 0x02AE,
  kReadKeys = 0x02C0,
  kEndProgram = 0x02D1,
};

inline void at(CallSite site) {
  errors::setCallAddress({kCodeSegment, site});
}

inline drawing::BlockArray smearBlockArray() {
  return drawing::BlockArray{std::span<std::uint8_t>(state.smearBlock), 4, 0};
}

template <ExtendedReal R>
R widen(Single s) {
  return R::fromSingle(s);
}

// The frame's six sines and cosines, made one call at a time where each step needs them.
template <ExtendedReal R>
struct OneAtATime {
  const SmearState& s = state;
  R cosinePhase0() const { return numeric::cosine(widen<R>(s.phase[0])); }
  R cosinePhase1() const { return numeric::cosine(widen<R>(s.phase[1])); }
  R sinePhase3() const { return numeric::sine(widen<R>(s.phase[3])); }
  R cosinePhase2() const { return numeric::cosine(widen<R>(s.phase[2])); }
  // The phase sums reach sine and cosine unrounded.
  R sineAhead() const { return numeric::sine(widen<R>(s.phase[3]) + widen<R>(0.1f)); }
  R cosineAhead() const { return numeric::cosine(widen<R>(s.phase[2]) + widen<R>(0.1f)); }
};

// Or all six at once, in vector lanes, once the phases are known, with the same bits. For
// phases of 0 or from 2^-40 to 2^30 in magnitude (hasSimplePhases) nothing can fail, and
// phase + 0.1, which has at most 64 significant bits there, is exactly the sum of two doubles.
template <ExtendedReal R>
struct AllAtOnce {
  std::array<R, 6> values;

  static bool hasSimplePhases(const std::array<Single, 4>& phase) {
    return std::all_of(phase.begin(), phase.end(), [](Single p) {
      const Single magnitude = std::abs(p);
      return magnitude == 0 || (magnitude >= 0x1p-40f && magnitude <= 0x1p30f);
    });
  }

  // The six arguments, in lanes to be evaluated.
  static void setLanes(const std::array<Single, 4>& phase, numeric::SineCosineLanes& lanes) {
    const auto ahead = [](Single p, double& hi, double& lo) {
      const double tenth = 0.1f;
      hi = p + tenth;  // twoSum: hi + lo == p + 0.1 exactly
      const double back = hi - p;
      lo = (p - (hi - back)) + (tenth - back);
    };
    double sineAheadHi, sineAheadLo, cosineAheadHi, cosineAheadLo;
    ahead(phase[3], sineAheadHi, sineAheadLo);
    ahead(phase[2], cosineAheadHi, cosineAheadLo);
    // Set lane by lane rather than made afresh, which clears every byte first with a slow
    // block store: the lanes are kept from frame to frame.
    lanes.hi = {phase[0], phase[1], phase[3], phase[2], sineAheadHi, cosineAheadHi, 0, 0};
    lanes.lo = {0, 0, 0, 0, sineAheadLo, cosineAheadLo, 0, 0};
    lanes.cosine = 0b101011;
  }

  // The six from the lanes evaluated.
  explicit AllAtOnce(const numeric::SineCosineLanes& lanes) {
    for (int i = 0; i < 6; ++i) {
      values[i] = numeric::trigonometry::fromDoubles<R>({lanes.hi[i], lanes.lo[i]});
    }
  }
  R cosinePhase0() const { return values[0]; }
  R cosinePhase1() const { return values[1]; }
  R sinePhase3() const { return values[2]; }
  R cosinePhase2() const { return values[3]; }
  R sineAhead() const { return values[4]; }
  R cosineAhead() const { return values[5]; }
};

// A constant of the frame's formulas. The coprocessor widens a Single as it loads it, while
// an extended value kept in memory takes slow instructions to store and to load: there the
// constant stays a Single. The software arithmetic widens it once.
template <ExtendedReal R>
class Constant {
 public:
  explicit Constant(Single value) : value_(widenedOnce(value)) {}
  operator R() const {
    if constexpr (R::kInCoprocessorRegisters) {
      return widen<R>(value_);
    } else {
      return value_;
    }
  }

 private:
  static auto widenedOnce(Single value) {
    if constexpr (R::kInCoprocessorRegisters) {
      return value;
    } else {
      return widen<R>(value);
    }
  }
  decltype(widenedOnce(0.0f)) value_;
};

// The one set of variables of each kind, known when compiling: reached through a pointer, the
// variables could be any, and stored values would be read back from memory.
template <class Variables>
constexpr Variables& variablesOf();
template <>
constexpr SmearState& variablesOf() {
  return state;
}
template <>
constexpr FrameReals& variablesOf() {
  return state.ahead.reals;
}

// And the random state their draws move on: the program's own (which the frame made ahead sets
// aside while it draws, frame_ahead.h), or that of the frames made on a second processor.
template <class Variables>
constexpr std::uint32_t& randomStateOf();
template <>
constexpr std::uint32_t& randomStateOf<SmearState>() {
  return numeric::state.randomState;
}
template <>
constexpr std::uint32_t& randomStateOf<FrameReals>() {
  return numeric::state.randomState;
}

// Steps 2 to 13 of one frame, as pieces that run in two orders (see frame below), on the
// routine's variables or, for the arithmetic alone, on FrameReals. Every expression is
// evaluated in extended precision and rounded to Single only where a value is stored or
// passed as a Single.
template <ExtendedReal R, class Variables = SmearState>
struct Frame {
  static constexpr Variables& s = variablesOf<Variables>();
  const Constant<R> c0_1{0.1f};
  const Constant<R> c200{200.0f};
  const Constant<R> c15{15.0f};
  const Constant<R> c10{10.0f};
  const Constant<R> c1{1.0f};
  const Constant<R> c50{50.0f};
  Single blockFarX = 0, blockFarY = 0;

  static Single store(R value) { return toSingleDeferred(value); }
  static Single nextRandom() { return numeric::nextRandomFrom(randomStateOf<Variables>()); }

  // 2. The phases, each with its own draw.
  template <class Mark>
  void phases(Mark mark) {
    mark(kNextRandom);
    for (Single& phase : s.phase) phase = store(widen<R>(nextRandom()) * c0_1 + widen<R>(phase));
  }

  // The same steps ahead of the drawing, where nothing is checked, made from the expressions'
  // exact values (numeric/stored_single.h) wherever their operands are in the range that
  // allows it, with the same bits: a draw is k 2^-24, k below 2^24, and 0.1 is m 2^-27, so the
  // products are exact and each expression has one rounded sum.
  static constexpr std::uint32_t kTenthSignificand = 0xCCCCCD;
  static_assert(kTenthSignificand * 0x1p-27f == 0.1f);
  static std::uint32_t drawn() { return static_cast<std::uint32_t>(nextRandom() * 0x1p24f); }

  void phasesAhead() {
    for (Single& phase : s.phase) {
      const std::uint32_t k = drawn();
      // k m 2^-51 + phase, for a phase of 0 or from 2^-28 (its last bit at 2^-51 or above).
      numeric::WideInteger n;
      if (numeric::exactMultiple(phase, -51, n)) {
        phase = numeric::storedThroughExtended(
            n + static_cast<std::uint64_t>(k) * kTenthSignificand, -51);
      } else {
        phase = store(widen<R>(static_cast<Single>(k) * 0x1p-24f) * c0_1 + widen<R>(phase));
      }
    }
  }
  void colourAhead() { s.blobColor = numeric::storedThroughExtended(drawn() * 15ULL, -24); }
  void radiusAhead() {
    s.radius = numeric::storedThroughExtended(drawn() * 10ULL + (1ULL << 24), -24);
  }
  // corner + 50 for a corner of 0 or from 2^-41 to 2^36.
  Single farCornerOf(Single corner) {
    numeric::WideInteger n;
    if (!numeric::exactMultiple(corner, -64, n)) return store(widen<R>(corner) + c50);
    return numeric::storedThroughExtended(n + (static_cast<numeric::WideInteger>(50) << 64), -64);
  }
  void farCornerAhead() {
    blockFarX = farCornerOf(s.sourceX);
    blockFarY = farCornerOf(s.sourceY);
  }

  // 3 to 6. The swing amplitudes and the blob centre.
  template <class Mark, class Trigonometry>
  void amplitudesAndCentre(Mark mark, const Trigonometry& t) {
    mark(kCosine);
    s.ampY = store(absoluteValue(t.cosinePhase0() * c200));
    s.ampX = store(absoluteValue(t.cosinePhase1() * c200));
    mark(kSine);
    const R sinePhase3 = t.sinePhase3();
    mark(kCosine);
    const R cosinePhase2 = t.cosinePhase2();
    s.blobX = store(sinePhase3 * widen<R>(s.ampX) + c200);
    s.blobY = store(cosinePhase2 * widen<R>(s.ampY) + c200);
  }

  // 7. The colour.
  template <class Mark>
  void colour(Mark mark) {
    mark(kNextRandom);
    s.blobColor = store(widen<R>(nextRandom()) * c15);
  }

  // 8, first half.
  template <class Mark>
  void radius(Mark mark) {
    mark(kNextRandom);
    s.radius = store(widen<R>(nextRandom()) * c10 + c1);
  }

  // 10, 11. The block's corners: the formulas of steps 5 and 6 again on the same operands,
  // which give the values they gave there (and nothing new to raise), and the point 0.1
  // further on, whose phase sums reach sine and cosine unrounded.
  template <class Mark, class Trigonometry>
  void corners(Mark mark, const Trigonometry& t) {
    s.sourceX = s.blobX;
    s.sourceY = s.blobY;
    mark(kSine);
    const R sineAhead = t.sineAhead();
    mark(kCosine);
    const R cosineAhead = t.cosineAhead();
    s.targetX = store(sineAhead * widen<R>(s.ampX) + c200);
    s.targetY = store(cosineAhead * widen<R>(s.ampY) + c200);
  }

  // 12, first half: the far corner, passed as Singles.
  template <class Mark>
  void farCorner(Mark mark) {
    mark(kSetSecondPoint);
    blockFarX = store(widen<R>(s.sourceX) + c50);
    blockFarY = store(widen<R>(s.sourceY) + c50);
  }

  // 8, second half: the outline, its point first. `colour` gives the colour rounded to an
  // integer.
  template <class Mark>
  void outline(Mark mark) {
    mark(kSetFirstPoint);
    display::setFirstPoint(s.blobX, s.blobY);
  }
  template <class Mark, class Colour>
  void drawOutline(Mark mark, Colour colour) {
    mark(kRoundToInteger);
    const std::int16_t color = colour();
    mark(kDrawCircle);
    drawing::drawCircle(s.radius, color);
  }

  // 8, second half, and 9, as one pass where the drawing can make them so.
  template <class Mark, class Colour>
  void disc(Mark mark, Colour colour) {
    outline(mark);
    if (drawing::drawDisc(s.radius, colour())) return;
    drawOutline(mark, colour);
    fill(mark, colour);
  }

  // 9. The fill.
  template <class Mark, class Colour>
  void fill(Mark mark, Colour colour) {
    mark(kSetFirstPoint);
    display::setFirstPoint(s.blobX, s.blobY);
    mark(kRoundToInteger);
    const std::int16_t paintColor = colour();
    mark(kPaintRegion);
    drawing::paintRegion(paintColor, -1);
  }

  // 12, 13. Capture the block and draw it further on.
  template <class Mark>
  void moveBlock(Mark mark) {
    mark(kSetFirstPoint);
    display::setFirstPoint(s.sourceX, s.sourceY);
    mark(kSetSecondPoint);
    display::setSecondPoint(blockFarX, blockFarY);
    mark(kGetBlock);
    // In one pass where the drawing can make it so; the marks stay, so that the call address is
    // left as the two calls leave it.
    if (drawing::moveBlock(smearBlockArray(), s.targetX, s.targetY, drawing::PutAction::Copy)) {
      mark(kSetFirstPoint);
      mark(kPutBlock);
      return;
    }
    drawing::getBlock(smearBlockArray());
    mark(kSetFirstPoint);
    display::setFirstPoint(s.targetX, s.targetY);
    mark(kPutBlock);
    drawing::putBlock(smearBlockArray(), drawing::PutAction::Copy);
  }
};

// The arithmetic of steps 2 to 7, 10, 11 and the far corner of 12, ahead of the drawing, in
// two halves around the evaluation of the six sines and cosines. Nothing is checked as it is
// done. The exact values serve the software arithmetic; the coprocessor's own operations,
// which overlap one another, are faster there.
template <ExtendedReal R>
constexpr bool kExactValues = !R::kInCoprocessorRegisters;

// The first half: the phases, and whether they allow the six at once (then set in `lanes`).
template <ExtendedReal R, class Variables>
bool phasesAhead(Frame<R, Variables>& f, numeric::SineCosineLanes& lanes) {
  if constexpr (kExactValues<R>) {
    f.phasesAhead();
  } else {
    f.phases([](CallSite) {});
  }
  if (!AllAtOnce<R>::hasSimplePhases(f.s.phase)) return false;
  AllAtOnce<R>::setLanes(f.s.phase, lanes);
  return true;
}

// The second half, from the lanes evaluated. Whether the whole may stand: nothing failed or
// could have, and the colour fits an integer.
template <ExtendedReal R, class Variables>
bool restAhead(Frame<R, Variables>& f, const numeric::SineCosineLanes& lanes) {
  const auto unchecked = [](CallSite) {};
  const AllAtOnce<R> trigonometry(lanes);
  f.amplitudesAndCentre(unchecked, trigonometry);
  if constexpr (kExactValues<R>) {
    f.colourAhead();
    f.radiusAhead();
  } else {
    f.colour(unchecked);
    f.radius(unchecked);
  }
  f.corners(unchecked, trigonometry);
  if constexpr (kExactValues<R>) {
    f.farCornerAhead();
  } else {
    f.farCorner(unchecked);
  }
  // The far corner is the one result kept outside the routine's variables.
  const std::array<Single, 2> farCorner{f.blockFarX, f.blockFarY};
  return !conditionsPending(R{}, farCorner) && std::abs(f.s.blobColor) <= 32767.0f;
}

}  // namespace
}  // namespace smear::detail
