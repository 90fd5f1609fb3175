#pragma once
#include <cstdint>

// The ending, which every way out of the program takes: endProgram, the end after a report, the
// end of input (declared in src/errors, defined here) and the end on a termination request.
namespace program {

// The ending shared by endProgram, the end after a report and the end of input, from its
// second step; endCode says which steps run.
[[noreturn]] void runEnding();

// The ending's last steps alone: the vectors and DOS's settings put back, then back to DOS.
[[noreturn]] void finishEnding();

// A termination request from outside (signal): the ending without a prompt, status 128 + signal.
[[noreturn]] void endOnSignal(int signal);

// The exit status for an end code (0, an error number, a start-up failure).
int exitStatusFor(std::uint16_t endCode);

}  // namespace program
