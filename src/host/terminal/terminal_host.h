#pragma once
#include "host/run/common_host.h"
#include "host/run/options.h"

namespace host {

// Whether standard input and output are both a terminal, which the terminal host needs.
bool terminalAtHand();

// Run the program in the terminal of standard input and output, the picture drawn as `mode`
// says. Returns the exit status.
int runInTerminal(const Options& options, RunFiles& files, TerminalMode mode);

}  // namespace host
