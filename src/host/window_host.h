#pragma once
#include "host/common_host.h"
#include "host/options.h"

namespace host {

// Run the program in a window on the desktop, or in the X window the options give (a screen
// saver's, or the root window). Returns the exit status.
int runInWindow(const Options& options, RunFiles& files);

}  // namespace host
