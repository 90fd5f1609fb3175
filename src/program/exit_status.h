#pragma once

namespace program {

// Exit statuses. A run-time error ends with its error number (1 to 255).
inline constexpr int kExitNormal = 0;
inline constexpr int kExitBadCommandLine = 2;    // an option or key script the host refused
inline constexpr int kExitHostFailure = 3;       // no display, a file that cannot be written, ...
inline constexpr int kExitRequiresDos210 = 120;  // "Requires DOS 2.10 or later"
inline constexpr int kExitStartupOutOfMemory = 121;  // data area too small for the program
inline constexpr int kExitDosBelow2 = 122;    // DOS below 2: the program ends writing nothing
inline constexpr int kExitInterrupted = 128;  // plus the signal number (SIGINT 130, SIGTERM 143, SIGHUP 129)

}  // namespace program
