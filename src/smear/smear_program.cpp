#include "smear/smear_program.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "display/point_handover.h"
#include "display/screen_mode.h"
#include "display/text_output.h"
#include "drawing/block_transfer.h"
#include "drawing/circle.h"
#include "drawing/paint.h"
#include "errors/ending.h"
#include "errors/run_time_errors.h"
#include "keyboard/keyboard_input.h"
#include "numeric/arithmetic_dispatch.h"
#include "numeric/bit_cast.h"
#include "numeric/numeric_state.h"
#include "numeric/random.h"
#include "numeric/rounding.h"
#include "numeric/sine_cosine.h"
#include "numeric/stored_single.h"
#include "numeric/trigonometry.h"

namespace smear {
namespace {

using numeric::ExtendedReal;
using numeric::nextRandom;
using numeric::toSingle;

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

// The literals.
const numeric::StringValue kEmpty = numeric::literalString("");
const numeric::StringValue kQuestionMark = numeric::literalString("?");
const numeric::StringValue kCredit = numeric::literalString("Sia programa parase Kantrupas");

drawing::BlockArray smearBlockArray() {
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

template <ExtendedReal R>
bool arithmeticAhead(Frame<R>& f) {
  static numeric::SineCosineLanes lanes;  // kept from frame to frame (see setLanes)
  if (!phasesAhead(f, lanes)) return false;
  numeric::evaluateSineCosine(lanes);
  return restAhead(f, lanes);
}

using Made = FrameAhead::Made;

// The next frame's arithmetic, made while this frame draws: it depends on nothing the drawing
// does. Its phases come before the drawing, its six sines and cosines between the outline and
// the fill, the rest after the drawing: their long chain of dependent operations then overlaps
// the drawing's work rather than holding up the start of their own frame, and no part has so
// many instructions that the drawing's must wait behind them. It is kept apart with the phases,
// random state and arithmetic it started from, and the next frame takes it only if they are
// still those (and only if it stood: else that frame makes its arithmetic itself, and fails as
// it would). The random state is left as it was; nothing is left noted, before the drawing
// either.
template <ExtendedReal R>
void startFrameAhead() {
  FrameAhead& a = state.ahead;
  a.made = Made::Nothing;
  a.fromArithmetic = numeric::state.arithmetic;
  a.fromPhases = state.phase;
  a.fromRandomState = numeric::state.randomState;
  a.reals.phase = state.phase;
  Frame<R, FrameReals> f;
  const bool simple = phasesAhead(f, a.lanes);
  a.randomState = numeric::state.randomState;
  numeric::state.randomState = a.fromRandomState;
  if (!simple || conditionsPending(R{}, a.reals.phase)) {
    discardPendingConditions(R{});
    return;
  }
  a.made = Made::Phases;
}

template <ExtendedReal R>
void evaluateFrameAhead() {
  FrameAhead& a = state.ahead;
  if (a.made != Made::Phases) return;
  numeric::evaluateSineCosine(a.lanes);
  a.made = Made::Sines;
}

template <ExtendedReal R>
void finishFrameAhead() {
  FrameAhead& a = state.ahead;
  if (a.made != Made::Sines) return;
  a.made = Made::Nothing;
  Frame<R, FrameReals> f;
  const std::uint32_t current = numeric::state.randomState;
  numeric::state.randomState = a.randomState;
  const bool stood = restAhead(f, a.lanes);
  a.randomState = numeric::state.randomState;
  numeric::state.randomState = current;
  if (!stood) {
    discardPendingConditions(R{});
    return;
  }
  a.blockFarX = f.blockFarX;
  a.blockFarY = f.blockFarY;
  a.made = Made::All;
}

// Whether the frame made ahead is this one: if so, the routine's variables take its values.
template <ExtendedReal R>
bool takeFrameAhead(Frame<R>& f) {
  FrameAhead& a = state.ahead;
  if (a.made != Made::All || numeric::state.randomState != a.fromRandomState ||
      numeric::state.arithmetic != a.fromArithmetic)
    return false;
  for (int i = 0; i < 4; ++i) {
    if (numeric::bitCast<std::uint32_t>(state.phase[i]) !=
        numeric::bitCast<std::uint32_t>(a.fromPhases[i]))
      return false;
  }
  a.made = Made::Nothing;
  SmearState& s = state;
  s.phase = a.reals.phase;
  s.ampY = a.reals.ampY;
  s.ampX = a.reals.ampX;
  s.blobX = a.reals.blobX;
  s.blobY = a.reals.blobY;
  s.blobColor = a.reals.blobColor;
  s.sourceX = a.reals.sourceX;
  s.sourceY = a.reals.sourceY;
  s.targetX = a.reals.targetX;
  s.targetY = a.reals.targetY;
  s.radius = a.reals.radius;
  f.blockFarX = a.blockFarX;
  f.blockFarY = a.blockFarY;
  numeric::state.randomState = a.randomState;
  return true;
}

// One frame. Its arithmetic runs ahead of its drawing (and where it can, while the frame before
// drew: startFrameAhead), its six sines and cosines all at once, and what it notes is looked at
// once, at the end: reading the coprocessor's status word at every store and call site costs more
// than the stores. The arithmetic does not depend on the drawing, so the order changes nothing the
// program does, unless something fails: phases out of the range where sine and cosine always
// succeed (AllAtOnce), a condition noted, or a colour too large for an integer. Then the frame
// starts again from its beginning and runs step by step, each store checked where it happens and
// each sine and cosine made at its own call, so that the error is raised at its own call site after
// exactly the drawing that comes before it. The drawing operations convert with checked conversions
// and leave nothing noted.
template <ExtendedReal R>
void frame() {
  Frame<R> f;
  const auto checked = [](CallSite site) {
    settlePendingConditions(R{});
    at(site);
  };
  const auto startPhases = state.phase;
  const std::uint32_t startRandomState = numeric::state.randomState;

  checked(kNextRandom);  // what came before the frame is raised before it
  if (takeFrameAhead(f) || arithmeticAhead(f)) {
    startFrameAhead<R>();
    // In the range of an integer, the colour rounds as roundToInteger would round it.
    const auto color = static_cast<std::int16_t>(numeric::roundSingleToInt32(state.blobColor));
    const auto known = [color] { return color; };
    f.outline(at);
    f.drawOutline(at, known);
    evaluateFrameAhead<R>();
    f.fill(at, known);
    f.moveBlock(at);
    finishFrameAhead<R>();
  } else {
    discardPendingConditions(R{});
    state.phase = startPhases;
    numeric::state.randomState = startRandomState;
    const auto rounded = [] { return numeric::roundToInteger(widen<R>(state.blobColor)); };
    const OneAtATime<R> trigonometry;
    f.phases(checked);
    f.amplitudesAndCentre(checked, trigonometry);
    f.colour(checked);
    f.outline(checked);
    f.radius(checked);
    f.drawOutline(checked, rounded);
    f.fill(checked, rounded);
    f.corners(checked, trigonometry);
    f.farCorner(checked);
    f.moveBlock(checked);
  }
  ++state.frames;
}

// The frame's record.
FrameRecord recordOfFrame(std::int16_t color) {
  const SmearState& s = state;
  FrameRecord r;
  r.frame = s.frames;
  for (int i = 0; i < 4; ++i) r.phase[i] = s.phase[i];
  r.ampY = s.ampY;
  r.ampX = s.ampX;
  r.blobX = s.blobX;
  r.blobY = s.blobY;
  r.blobColor = s.blobColor;
  r.radius = s.radius;
  r.targetX = s.targetX;
  r.targetY = s.targetY;
  r.color = color;
  r.r = numeric::roundSingleToInt32(s.radius);
  const int x1 = display::pixelCoordinate(s.sourceX);
  const int y1 = display::pixelCoordinate(s.sourceY);
  const int x2 = display::pixelCoordinate(s.sourceX + 50.0f);
  const int y2 = display::pixelCoordinate(s.sourceY + 50.0f);
  r.blockLeft = std::min(x1, x2);
  r.blockTop = std::min(y1, y2);
  r.blockWidth = std::abs(x2 - x1) + 1;
  r.blockHeight = std::abs(y2 - y1) + 1;
  r.drawX = display::pixelCoordinate(s.targetX);
  r.drawY = display::pixelCoordinate(s.targetY);
  return r;
}

template <ExtendedReal R>
[[noreturn]] void run(FrameReport report) {
  // 1.
  at(kSetScreenMode);
  display::setScreenMode(display::ArgumentList{12});
  do {
    frame<R>();
    if (report) report(recordOfFrame(numeric::roundToInteger(widen<R>(state.blobColor))));
    // 14, 15.
    at(kPollKey);
    numeric::StringValue key = keyboard::pollKey();
    at(kAssignString);
    numeric::assignString(state.keyText, key);
  } while (numeric::compareStrings(state.keyText.value(), kEmpty) ==
           numeric::StringOrdering::Equal);

  // 16. The credit line.
  if (numeric::compareStrings(state.keyText.value(), kQuestionMark) ==
      numeric::StringOrdering::Equal) {
    at(kSetColor);
    display::setColor(display::ArgumentList{4});
    at(kPrintLine);
    display::printLine(kCredit);
    at(kReadKeys);
    numeric::StringValue answer = keyboard::readKeys(1, 0x7FFF);
    at(kAssignString);
    numeric::assignString(state.answerText, answer);
  }
  // 17.
  at(kEndProgram);
  errors::endProgram();
}

}  // namespace

SmearState state;

void clearVariables() {
  state = SmearState{};
}

void drawFrame() {
  numeric::withArithmetic([](auto tag) { frame<decltype(tag)>(); });
}

void frameArithmetic() {
  numeric::withArithmetic([](auto tag) {
    using R = decltype(tag);
    Frame<R> f;
    if (!arithmeticAhead(f)) discardPendingConditions(R{});
  });
}

void runSmear(FrameReport report) {
  numeric::withArithmetic([report](auto tag) { run<decltype(tag)>(report); });
  __builtin_unreachable();
}

}  // namespace smear
