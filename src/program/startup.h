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

}  // namespace program
