#pragma once
#include <array>
#include <cstdint>

#include "numeric/numeric_state.h"
#include "numeric/sine_cosine.h"
#include "numeric/single.h"
#include "numeric/string_value.h"

namespace smear {

using numeric::Single;

// The reals of one frame's arithmetic when it is made a frame ahead, kept apart from the
// routine's variables of those names until their frame comes.
struct FrameReals {
  std::array<Single, 4> phase{};
  Single ampY = 0, ampX = 0;
  Single blobX = 0, blobY = 0, blobColor = 0;
  Single sourceX = 0, sourceY = 0, targetX = 0, targetY = 0;
  Single radius = 0;
};

// The next frame's arithmetic, made while a frame draws, and what it was made from: the next
// frame takes it only if it starts from the same.
struct FrameAhead {
  enum class Made : std::uint8_t { Nothing, Phases, Sines, All };  // how far it is made
  Made made = Made::Nothing;
  numeric::ArithmeticPath fromArithmetic{};
  std::array<Single, 4> fromPhases{};
  std::uint32_t fromRandomState = 0;
  FrameReals reals;
  numeric::SineCosineLanes lanes;  // its six sines and cosines
  Single blockFarX = 0, blockFarY = 0;
  std::uint32_t randomState = 0;  // after its draws so far
};

// The routine's static variables: they exist from start-up to the end of the program. And
// the next frame's arithmetic made ahead, which is none of them.
struct SmearState {
  // First: placed after the block array, the frame made ahead made the frames drawn by the
  // benchmarks no faster, the program's own a little less fast, for a reason of where things
  // lie in memory that was not found.
  FrameAhead ahead;
  std::array<Single, 4> phase{};
  Single ampY = 0, ampX = 0;
  Single blobX = 0, blobY = 0, blobColor = 0;
  Single sourceX = 0, sourceY = 0, targetX = 0, targetY = 0;
  Single radius = 0;
  numeric::StringVariable keyText, answerText;
  std::array<std::uint8_t, 5001 * 4> smearBlock{};  // 5001 four-byte elements
  std::uint64_t frames = 0;                         // frames drawn, for the diagnostic port
};

extern SmearState state;

// The routine's variables take the reals of a frame made ahead, when that frame comes.
inline void takeReals(SmearState& s, const FrameReals& r) {
  s.phase = r.phase;
  s.ampY = r.ampY;
  s.ampX = r.ampX;
  s.blobX = r.blobX;
  s.blobY = r.blobY;
  s.blobColor = r.blobColor;
  s.sourceX = r.sourceX;
  s.sourceY = r.sourceY;
  s.targetX = r.targetX;
  s.targetY = r.targetY;
  s.radius = r.radius;
}

// What the program reports about each finished frame, for traces. Reals are the Single values
// as the program holds them.
struct FrameRecord {
  std::uint64_t frame = 0;  // counted from 1
  float phase[4] = {};
  float ampY = 0, ampX = 0, blobX = 0, blobY = 0, blobColor = 0, radius = 0;
  float targetX = 0, targetY = 0;
  int color = 0, r = 0;
  int blockLeft = 0, blockTop = 0, blockWidth = 0, blockHeight = 0;
  int drawX = 0, drawY = 0;
};

// Where the record of each frame goes; none is made without one. A plain function, so that
// the routine needs to know nothing of who is told.
using FrameReport = void (*)(const FrameRecord&);

// Every real 0, every string empty, every byte of smearBlock 0, no frame made ahead.
void clearVariables();

// The program: switch to screen mode 12 and run the frame loop until a key is pressed; "?"
// shows the credit line and waits for one more key. Ends the program; never returns. Each
// frame's record goes to `report`, if given.
[[noreturn]] void runSmear(FrameReport report = nullptr);

// One frame, steps 2 to 13, for tests and benchmarks (the screen must be in mode 12); while a
// FramesAheadOnSecondProcessor lives (frames_ahead.h), with the arithmetic made there.
void drawFrame();

// The arithmetic of one frame without its drawing, as the frame does it ahead of the drawing,
// for benchmarks: the phases, amplitudes, blob, colour, radius and the block's corners.
void frameArithmetic();

}  // namespace smear
