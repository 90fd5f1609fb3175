#pragma once
#include "smear/smear_program.h"

namespace program {

// What a host observes of the program, as opposed to the PC it serves (platform::Host): a frame
// drawn, for traces and recordings; the ending beginning, for screenshots; the run finished
// without returning to main. A host that observes nothing needs none.
class Observer {
 public:
  virtual ~Observer() = default;

  // Whether frameDrawn is wanted: the record of a frame costs time to make, so it is made
  // only for an observer that asks for it, decided once when the program starts.
  virtual bool recordsFrames() const { return false; }

  // A frame has been drawn.
  virtual void frameDrawn(const smear::FrameRecord&) {}

  // The program's ending has begun; the screen still shows the last picture.
  virtual void endingBegins() {}

  // The process is about to leave without returning to main (a fault): write out what is
  // still held.
  virtual void finish() {}
};

}  // namespace program
