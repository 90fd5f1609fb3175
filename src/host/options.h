#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "platform/pc.h"

namespace host {

enum class HandleChoice { Auto, Console, Stream };

struct Options {
  bool headless = false;
  std::vector<ScriptedKey> keys;
  std::string traceFile;
  std::string screenshotFile;
  std::string recordFile;
  std::uint64_t framesPerImage = 20;  // of a recording: --record-every
  platform::MachineConfig machine;
  HandleChoice stdinChoice = HandleChoice::Auto;
  HandleChoice stdoutChoice = HandleChoice::Auto;
  // The window.
  int scale = 0;  // 0: the largest whole multiple that fits the desktop
  bool fullscreen = false;
  double framesPerSecond = 1000;  // 0: no cap
};

struct ParseOutcome {
  std::optional<Options> options;  // empty: leave with exitStatus
  int exitStatus = 0;
};

// Read the command line. --help prints the usage (status 0); a bad option or value prints
// what was wrong and what is accepted on stderr (status 2).
ParseOutcome parseOptions(int argc, char** argv);

}  // namespace host
