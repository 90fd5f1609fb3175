#pragma once

namespace program {

// Thrown when the program's ending has run: carries the exit status to main. Nothing between
// the ending and main catches it, and no destructor on the way draws.
struct ProgramTermination {
  int exitStatus;
};

}  // namespace program
