#pragma once
#include "host/run/common_host.h"
#include "host/run/options.h"

namespace host {

// Power the PC on for this host and run the program to its end. Returns the exit status.
int runProgram(const Options& options, CommonHost& host);

}  // namespace host
