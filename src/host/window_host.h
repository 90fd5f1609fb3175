#pragma once
#include "host/common_host.h"
#include "host/options.h"

namespace host {

// Run the program in a window on the desktop. Returns the exit status.
int runInWindow(const Options& options, RunFiles& files);

}  // namespace host
