#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/console_detection.h"
#include "host/recording/recording_format.h"
#include "host/shared/key_script.h"
#include "platform/pc.h"

namespace host {

// How the terminal host draws: the best the terminal answers to, or the protocol named.
enum class TerminalMode { Auto, Kitty, Sixel, Symbols };

struct Options {
  bool headless = false;
  std::vector<ScriptedKey> keys;
  std::string traceFile;
  std::string screenshotFile;
  std::string recordFile;
  std::uint64_t framesPerImage = 20;  // of a recording: --record-every
  // --record-format, or what --record's name says; GIF when neither does.
  std::optional<RecordingFormat> recordFormat;
  RecordingFormat recordingFormat() const { return recordFormat.value_or(RecordingFormat::Gif); }
  platform::MachineConfig machine;
  HandleChoice stdinChoice = HandleChoice::Auto;
  HandleChoice stdoutChoice = HandleChoice::Auto;
  // The window.
  int scale = 0;  // 0: the largest whole multiple that fits the desktop
  bool fullscreen = false;
  double framesPerSecond = 1000;  // 0: no cap
  // In the terminal instead of a window (also the terminal host's speed: framesPerSecond).
  std::optional<TerminalMode> terminal;
  // A window that is not ours, as screen savers give one (--window-id, XSCREENSAVER_WINDOW), or
  // the root window (--root): drawn into instead of opening a window.
  std::optional<std::uint32_t> givenWindow;
  bool rootWindow = false;
  bool drawsIntoGivenWindow() const { return givenWindow.has_value() || rootWindow; }
};

struct ParseOutcome {
  std::optional<Options> options;  // empty: leave with exitStatus
  int exitStatus = 0;
};

// Read the command line. --help prints the usage (status 0); a bad option or value prints
// what was wrong and what is accepted on stderr (status 2).
ParseOutcome parseOptions(int argc, char** argv);

// Why an output file cannot be written while the terminal shows the picture: the first of
// --trace, --screenshot and --record that leads to standard output's terminal ("-",
// /dev/stdout), said as "--trace '-' would write into the terminal that shows the picture";
// empty when none does.
std::string outputIntoTerminal(const Options& options);

}  // namespace host
