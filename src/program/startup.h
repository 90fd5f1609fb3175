#pragma once
#include <cstdint>

namespace program {

// The data area: static data and the 2 KB stack end this far into it; the string storage
// takes the rest.
inline constexpr std::uint32_t kStaticDataAndStackBytes = 44478;
inline constexpr std::uint32_t kLargestDataArea = 65536;

// Start the program on the PC the host has powered on: the start-up steps, then runSmear.
// Never returns: the program's end throws ProgramTermination with the exit status.
[[noreturn]] void startProgram();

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
