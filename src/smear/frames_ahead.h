#pragma once
// The frames' arithmetic made ahead on a second processor, in a ring that the frame loop takes
// them from in order (frames_ahead.cpp).
#include <memory>

#include "numeric/single.h"
#include "platform/host.h"

namespace smear {

// For as long as it lives, the arithmetic of the frames to come is made on a second processor,
// where the host lends one: a frame takes its arithmetic from there when it was made from the
// routine's own phases, random state and arithmetic, and makes it itself when not. Nothing
// changes where there is none. One at a time.
class FramesAheadOnSecondProcessor {
 public:
  FramesAheadOnSecondProcessor();
  ~FramesAheadOnSecondProcessor();  // stops the work and waits for it
  FramesAheadOnSecondProcessor(const FramesAheadOnSecondProcessor&) = delete;
  FramesAheadOnSecondProcessor& operator=(const FramesAheadOnSecondProcessor&) = delete;

  // Whether the host lent one.
  bool lent() const { return processor_ != nullptr; }

 private:
  std::unique_ptr<platform::SecondProcessor> processor_;
};

namespace framesAhead {

// Whether frames are being made on a second processor.
bool running();

// This frame's arithmetic, where it was made ahead from the routine's variables as they are
// now, its random state and its arithmetic: then the variables take its values, the far
// corner of its block is given, and it is true.
bool take(numeric::Single& blockFarX, numeric::Single& blockFarY);

// The routine has made this frame's arithmetic itself: the frames to come are made from its
// variables as they are now.
void madeHere();

// How the frames of the run went, for tests and benchmarks: taken from the second processor,
// made by the routine itself; and how many are made and not yet taken.
struct Counts {
  std::uint64_t taken = 0, madeHere = 0;
};
Counts counts();
std::uint64_t madeAndWaiting();

}  // namespace framesAhead
}  // namespace smear
