#include <csignal>
#include <cstdio>
#include <cstdlib>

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
#include "program/exit_status.h"

int main(int argc, char** argv) {
  // Before anything opens a file, which would otherwise take a closed standard number.
  host::holdClosedStandardDescriptors();
  host::ParseOutcome parsed = host::parseOptions(argc, argv);
  if (!parsed.options) return parsed.exitStatus;
  const host::Options& options = *parsed.options;
  if (const std::string error = host::limitVectorCode(std::getenv("SMEAR_VECTOR_CODE"));
      !error.empty()) {
    std::fprintf(stderr, "smear: %s\n", error.c_str());
    return program::kExitBadCommandLine;
  }

  // A reader that goes away must not kill the program: writes fail and it goes on.
  std::signal(SIGPIPE, SIG_IGN);

  // Every output path is checked before a window opens or a frame is drawn.
  host::RunFiles files;
  if (const std::string error = files.open(options); !error.empty()) {
    std::fprintf(stderr, "smear: %s\n", error.c_str());
    return program::kExitHostFailure;
  }

  if (options.headless) {
    host::HeadlessHost headless(options, files);
    return host::runProgram(options, headless);
  }
  if (options.terminal) return host::runInTerminal(options, files, *options.terminal);
  // No window: the problem on stderr; but for a person at a terminal the picture is shown in
  // it, and the first line says why.
  const auto noWindow = [&](const std::string& problem) {
    if (!host::terminalAtHand()) {
      std::fprintf(stderr, "smear: %s\n", problem.c_str());
      return program::kExitHostFailure;
    }
    // An output on the terminal would be drawn over by the picture, and lost in it.
    if (const std::string why = host::outputIntoTerminal(options); !why.empty()) {
      std::fprintf(stderr, "smear: %s\nsmear: nor in this terminal: %s\n", problem.c_str(),
                   why.c_str());
      return program::kExitHostFailure;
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
