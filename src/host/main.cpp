#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "host/posix/ending_signals.h"
#include "host/posix/standard_descriptors.h"
#include "host/run/common_host.h"
#include "host/run/headless_host.h"
#include "host/run/options.h"
#include "host/run/run_program.h"
#include "host/run/vector_code.h"
#include "host/terminal/terminal_host.h"
#if SMEAR_WITH_WINDOW
#include "host/window/window_host.h"
#endif
#include "platform/interrupts.h"
#include "program/exit_status.h"

namespace {

// A failure of the host, told unless a termination request ended the run first: the program
// then ends by its signal, which says it all.
int hostFailure(const std::string& problem) {
  if (platform::interrupts::pendingTerminationSignal() == 0) {
    std::fprintf(stderr, "smear: %s\n", problem.c_str());
  }
  return program::kExitHostFailure;
}

// The stack the run will need (powering the machine on copies its state through it), taken at
// once: under a limit on address space (ulimit -v) a stack that grows later may find no room
// left, and that is a crash, not a failure that can be told.
[[gnu::noinline]] void takeTheStack() {
  constexpr std::size_t kBytes = std::size_t{1} << 20;
  [[maybe_unused]] volatile char room[kBytes];
  for (std::size_t i = 0; i < kBytes; i += 4096) room[i] = 0;
}

int run(int argc, char** argv) {
  host::ParseOutcome parsed = host::parseOptions(argc, argv);
  if (!parsed.options) return parsed.exitStatus;
  const host::Options& options = *parsed.options;
  if (const std::string error = host::limitVectorCode(std::getenv("SMEAR_VECTOR_CODE"));
      !error.empty()) {
    std::fprintf(stderr, "smear: %s\n", error.c_str());
    return program::kExitBadCommandLine;
  }

  // Every output path is checked before a window opens or a frame is drawn.
  host::RunFiles files;
  if (const std::string error = files.open(options); !error.empty()) return hostFailure(error);

  if (options.headless) {
    host::HeadlessHost headless(options, files);
    return host::runProgram(options, headless);
  }
  if (options.terminal) return host::runInTerminal(options, files, *options.terminal);
  // No window: the problem on stderr; but for a person at a terminal the picture is shown in
  // it, and the first line says why.
  const auto noWindow = [&](const std::string& problem) {
    if (!host::terminalAtHand()) return hostFailure(problem);
    // An output on the terminal would be drawn over by the picture, and lost in it.
    if (const std::string why = host::outputIntoTerminal(options); !why.empty()) {
      return hostFailure(problem + "\nsmear: nor in this terminal: " + why);
    }
    const std::string why = problem.substr(0, problem.find("; run with --headless"));
    std::fprintf(stderr, "smear: %s; showing the picture in this terminal instead\n", why.c_str());
    return host::runInTerminal(options, files, host::TerminalMode::Auto);
  };
#if SMEAR_WITH_WINDOW
  return host::runInWindow(options, files, noWindow);
#else
  return noWindow("this build has no window; run it with --headless");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file, which would otherwise take a closed standard number.
  host::holdClosedStandardDescriptors();
  // Before the first file is made, so that a signal at any moment finds the handlers that
  // remove it.
  host::takeEndingSignals();
  takeTheStack();
  // A heap of its own for each thread would reserve 64 MB of address space for each of a
  // recording's encoders, which allocate next to nothing once they run: under a limit on
  // address space (ulimit -v) the threads would take what the frame loop needs. One heap.
  mallopt(M_ARENA_MAX, 1);
  int status = program::kExitHostFailure;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Everything the run held has been given back on the way here.
    status = hostFailure("out of memory");
  }
  // A termination request: the program has given back what it held, and ends by its signal.
  return host::endOfRun(status);
}
