#include <csignal>
#include <cstdio>

#include "host/headless_host.h"
#include "host/options.h"
#if SMEAR_WITH_WINDOW
#include "host/window_host.h"
#endif
#include "runtime/exit_status.h"

int main(int argc, char** argv) {
  host::ParseOutcome parsed = host::parseOptions(argc, argv);
  if (!parsed.options) return parsed.exitStatus;
  const host::Options& options = *parsed.options;

  // Where the coprocessor's 80-bit arithmetic is missing or not exact, start-up takes the
  // software arithmetic instead: the picture is the same.
  // A reader that goes away must not kill the program: writes fail and it goes on.
  std::signal(SIGPIPE, SIG_IGN);

  if (options.headless) {
    host::HeadlessHost headless(options);
    return host::runProgram(options, headless);
  }
#if SMEAR_WITH_WINDOW
  return host::runInWindow(options);
#else
  std::fprintf(stderr, "smear: this build has no window; run it with --headless\n");
  return runtime::kExitHostFailure;
#endif
}
