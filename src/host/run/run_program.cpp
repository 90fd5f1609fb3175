/*
 * Builds the machine's configuration from the options, the standard handles and the process
 * environment, resets the machine with the host attached, and runs the program.
 */
#include "host/run/run_program.h"

#include <unistd.h>

#include <cstdio>

#include "host/posix/console_detection.h"
#include "program/exit_status.h"
#include "program/machine_reset.h"
#include "program/program_termination.h"
#include "program/startup.h"

namespace host {

int runProgram(const Options& options, CommonHost& host) {
  platform::MachineConfig machine = options.machine;
  machine.handle0 = handleKindFor(options.stdinChoice, 0);
  machine.handle1 = handleKindFor(options.stdoutChoice, 1);
  for (char** entry = environ; *entry != nullptr; ++entry) machine.environment.emplace_back(*entry);
  program::resetMachine(machine, &host, &host);
  int status = program::kExitNormal;
  try {
    program::startProgram();
  } catch (const program::ProgramTermination& end) {
    // The program may end by throwing from any depth; a plain return from startProgram leaves the
    // normal status.
    status = end.exitStatus;
  }
  if (const std::string failure = host.complete(); !failure.empty()) {
    std::fprintf(stderr, "smear: %s\n", failure.c_str());
    // A host failure replaces only a normal status, so the program's own one survives.
    if (status == program::kExitNormal) status = program::kExitHostFailure;
  }
  return status;
}

}  // namespace host
