#include "host/window_host.h"

#include <cstdio>

#include "runtime/exit_status.h"

namespace host {

// Placeholder until the window is built.
int runInWindow(const Options&) {
  std::fprintf(stderr, "smear: no window support yet; run with --headless\n");
  return runtime::kExitHostFailure;
}

}  // namespace host
