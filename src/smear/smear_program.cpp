#include "smear/smear_program.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "display/point_handover.h"
#include "display/screen_mode.h"
#include "display/text_output.h"
#include "errors/ending.h"
#include "errors/run_time_errors.h"
#include "keyboard/keyboard_input.h"
#include "numeric/arithmetic_dispatch.h"
#include "numeric/numeric_state.h"
#include "numeric/rounding.h"
#include "numeric/sine_cosine.h"
#include "smear/detail/frame.h"
#include "smear/detail/frame_ahead.h"
#include "smear/frames_ahead.h"

namespace smear {
namespace {

using namespace detail;

// The literals.
const numeric::StringValue kEmpty = numeric::literalString("");
const numeric::StringValue kQuestionMark = numeric::literalString("?");
const numeric::StringValue kCredit = numeric::literalString("Sia programa parase Kantrupas");

template <ExtendedReal R>
bool arithmeticAhead(Frame<R>& f) {
  static numeric::SineCosineLanes lanes;  // kept from frame to frame (see setLanes)
  if (!phasesAhead(f, lanes)) return false;
  numeric::evaluateSineCosine(lanes);
  return restAhead(f, lanes);
}

// One frame. Its arithmetic runs ahead of its drawing, its six sines and cosines all at once, and
// what it notes is looked at once, at the end: reading the coprocessor's status word at every
// store and call site costs more than the stores. Where a second processor makes the frames'
// arithmetic (kBeside, frames_ahead.h), the frame takes it from there; else it is made while the
// frame before drew, where it can (startFrameAhead). The arithmetic does not depend on the
// drawing, so the order changes nothing the program does, unless something fails: phases out of
// the range where sine and cosine always succeed (AllAtOnce), a condition noted, or a colour too
// large for an integer. Then the frame starts again from its beginning and runs step by step, each
// store checked where it happens and each sine and cosine made at its own call, so that the error
// is raised at its own call site after exactly the drawing that comes before it. The drawing
// operations convert with checked conversions and leave nothing noted.
template <ExtendedReal R, bool kBeside>
void frame() {
  Frame<R> f;
  const auto checked = [](CallSite site) {
    settlePendingConditions(R{});
    at(site);
  };
  const auto startPhases = state.phase;
  const std::uint32_t startRandomState = numeric::state.randomState;

  checked(kNextRandom);  // what came before the frame is raised before it
  bool ahead;
  if constexpr (kBeside) {
    ahead = framesAhead::take(f.blockFarX, f.blockFarY);
    if (!ahead && arithmeticAhead(f)) {
      ahead = true;
      framesAhead::madeHere();
    }
  } else {
    ahead = takeFrameAhead(f) || arithmeticAhead(f);
  }
  if (ahead) {
    if constexpr (!kBeside) startFrameAhead<R>();
    // In the range of an integer, the colour rounds as roundToInteger would round it.
    const auto color = static_cast<std::int16_t>(numeric::roundSingleToInt32(state.blobColor));
    const auto known = [color] { return color; };
    if constexpr (kBeside) {
      f.disc(at, known);
    } else {
      // The next frame's sines and cosines between the outline and the fill: no part of the
      // drawing then waits behind so long a chain of operations.
      f.outline(at);
      f.drawOutline(at, known);
      evaluateFrameAhead<R>();
      f.fill(at, known);
    }
    f.moveBlock(at);
    if constexpr (!kBeside) finishFrameAhead<R>();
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
    if constexpr (kBeside) framesAhead::madeHere();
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

// Frames until a key is pressed (steps 2 to 15). A function of its own for each way, so that
// the loop is laid out alike whichever way is taken.
template <ExtendedReal R, bool kBeside>
[[gnu::noinline]] void frames(FrameReport report) {
  do {
    frame<R, kBeside>();
    if (report) report(recordOfFrame(numeric::roundToInteger(widen<R>(state.blobColor))));
    // 14, 15.
    at(kPollKey);
    numeric::StringValue key = keyboard::pollKey();
    at(kAssignString);
    numeric::assignString(state.keyText, key);
  } while (numeric::compareStrings(state.keyText.value(), kEmpty) ==
           numeric::StringOrdering::Equal);
}

template <ExtendedReal R>
[[noreturn]] void run(FrameReport report) {
  // 1.
  at(kSetScreenMode);
  display::setScreenMode(display::ArgumentList{12});
  {
    // Its processor is given back when the frames end, as the program ends or goes on.
    const FramesAheadOnSecondProcessor beside;
    if (beside.lent()) {
      frames<R, true>(report);
    } else {
      frames<R, false>(report);
    }
  }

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
  numeric::withArithmetic([](auto tag) {
    if (framesAhead::running()) {
      frame<decltype(tag), true>();
    } else {
      frame<decltype(tag), false>();
    }
  });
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
