#pragma once
// The next frame's arithmetic, made while a frame draws (the one-processor way).
#include <array>
#include <cstdint>

#include "numeric/bit_cast.h"
#include "numeric/numeric_state.h"
#include "numeric/sine_cosine.h"
#include "smear/detail/frame.h"
#include "smear/smear_program.h"

namespace smear::detail {
namespace {  // of the file that includes it alone, as frame.h says why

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
  takeReals(state, a.reals);
  f.blockFarX = a.blockFarX;
  f.blockFarY = a.blockFarY;
  numeric::state.randomState = a.randomState;
  return true;
}

}  // namespace
}  // namespace smear::detail
