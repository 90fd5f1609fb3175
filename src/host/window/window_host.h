#pragma once
#include <functional>
#include <string>

#include "host/run/common_host.h"
#include "host/run/options.h"

namespace host {

// What to do when no window can be opened, told why; gives the exit status.
using NoWindow = std::function<int(const std::string& problem)>;

// Run the program in a window on the desktop, or in the X window the options give (a screen
// saver's, or the root window). Returns the exit status; when no window of its own can be
// opened, `noWindow`'s, or else a host failure with the problem on stderr.
int runInWindow(const Options& options, RunFiles& files, const NoWindow& noWindow = {});

}  // namespace host
