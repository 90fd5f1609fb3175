#include "host/run/options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/output/output_file.h"
#include "host/shared/option_numbers.h"
#include "platform/key_names.h"
#include "program/exit_status.h"

namespace host {
namespace {

// "X.YY": the major version, and the minor as two decimal places (6.22, 2.1 = 2.10).
std::optional<platform::DosVersion> parseDosVersion(const std::string& text) {
  const auto dot = text.find('.');
  const std::string majorText = text.substr(0, dot);
  const std::string minorText = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (majorText.empty() || majorText.size() > 2 || minorText.size() > 2) return std::nullopt;
  if (dot != std::string::npos && minorText.empty()) return std::nullopt;
  for (char c : majorText + minorText) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  platform::DosVersion v;
  v.major = std::stoi(majorText);
  v.minor = minorText.empty() ? 0 : std::stoi(minorText) * (minorText.size() == 1 ? 10 : 1);
  return v;
}

// A number option's check, whose message says what the option accepts.
CLI::Validator numberFrom(const NumberRange& range) {
  return CLI::Validator([range](std::string& text) { return numberProblem(text, range); }, "");
}

// The words of what is accepted are kept by the check itself: a range's words are only a view.
CLI::Validator numberFrom(double lowest, double highest, std::string accepted) {
  return CLI::Validator(
      [lowest, highest, accepted = std::move(accepted)](std::string& text) {
        return numberProblem(text, NumberRange{lowest, highest, accepted});
      },
      "");
}

// An X window's id as xwininfo and screen savers write it: decimal, or hexadecimal after 0x.
std::optional<std::uint32_t> parseWindowId(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  std::uint32_t id = 0;
  const auto [rest, error] = std::from_chars(first, end, id, hex ? 16 : 10);
  // from_chars takes a sign; an id has none.
  if (first == end || *first == '-' || *first == '+' || error != std::errc() || rest != end ||
      id == 0) {
    return std::nullopt;
  }
  return id;
}

// An image is shown for as many milliseconds as it has frames, and GIF counts a delay in
// hundredths of a second, in 16 bits.
constexpr int kMostFramesPerImage = 655350;

HandleChoice handleChoice(const std::string& s) {
  return s == "console"  ? HandleChoice::Console
         : s == "stream" ? HandleChoice::Stream
                         : HandleChoice::Auto;
}

}  // namespace

ParseOutcome parseOptions(int argc, char** argv) {
  CLI::App app{
      "smear: paints filled blobs of random colour along a wandering curve on a 640 x 480, "
      "16-colour screen and drags the picture along it, until a key is pressed (\"?\" shows "
      "the credit line first).",
      "smear"};
  app.get_formatter()->column_width(34);
  Options o;
  std::string keys, video = "vga", dosVersion = "6.22", keyboard = "enhanced";
  std::string stdinChoice = "auto", stdoutChoice = "auto", terminalMode;
  std::uint32_t dataArea = 65536;
  std::uint64_t frames = 0;
  bool versionAsked = false;

  app.add_flag("--headless", o.headless,
               "No window: the screen exists only in memory (keys: see below)");
  app.add_option("--keys", keys,
                 "Scripted key presses N:KEY,... (KEY typed just before the N-th poll of the "
                 "frame loop)");
  app.add_option("--frames", frames, "End after N frames, as the key script N:Esc does")
      ->check(numberFrom(1, 1e15, "a whole number of frames from 1"))
      ->type_name("N");
  app.add_option("--trace", o.traceFile,
                 "Write one tab-separated line per frame to FILE (-: standard output)")
      ->type_name("FILE");
  app.add_option("--screenshot", o.screenshotFile,
                 "Write the screen as a PNG to FILE when the program's ending begins")
      ->type_name("FILE");
  app.add_option("--record", o.recordFile,
                 "Record the run as an animated GIF in FILE (-: standard output)")
      ->type_name("FILE");
  app.add_option("--record-every", o.framesPerImage,
                 "A recording's image after every N-th frame, each shown N ms")
      ->check(
          numberFrom(1, kMostFramesPerImage,
                     "a whole number of frames from 1 to " + std::to_string(kMostFramesPerImage)))
      ->type_name("N")
      ->default_str("20");
  app.add_option("--video", video, "The display adapter")
      ->check(CLI::IsMember({"vga", "ega"}))
      ->default_str("vga");
  app.add_option("--dos-version", dosVersion, "The DOS version the program is told (X.YY)")
      ->default_str("6.22");
  app.add_option("--data-area", dataArea, "Bytes DOS makes available for the data area")
      ->check(numberFrom(0, 65536, "a whole number of bytes from 0 to 65536"))
      ->type_name("BYTES")
      ->default_str("65536");
  app.add_option("--keyboard", keyboard, "Whether the keyboard BIOS has the extended functions")
      ->check(CLI::IsMember({"enhanced", "basic"}))
      ->default_str("enhanced");
  app.add_option("--stdin", stdinChoice, "Whether DOS handle 0 is the console or the real stream")
      ->check(CLI::IsMember({"auto", "console", "stream"}))
      ->default_str("auto");
  app.add_option("--stdout", stdoutChoice, "Whether DOS handle 1 is the console or the real stream")
      ->check(CLI::IsMember({"auto", "console", "stream"}))
      ->default_str("auto");
  app.add_option("--scale", o.scale,
                 "Window: a whole scale factor (default: the largest that fits)")
      ->check(numberFrom(1, 16, "a whole number from 1 to 16"))
      ->type_name("N");
  app.add_flag("--fullscreen", o.fullscreen, "Window: start in fullscreen");
  app.add_option("--fps", o.framesPerSecond,
                 "Window and terminal: frames per second (0: as fast as this machine draws; "
                 "above 3000 the picture flashes, see Photosensitivity below)")
      ->check(numberFrom(kFramesPerSecondRange))
      ->type_name("N")
      ->default_str("1000");
  app.add_option("--terminal", terminalMode,
                 "Run in this terminal instead of a window: =auto (or nothing) the best graphics "
                 "it answers to, =kitty, =sixel or =symbols (coloured character cells)")
      ->expected(0, 1)
      ->check(CLI::Validator(
          [](std::string& mode) -> std::string {
            for (const char* known : {"", "auto", "kitty", "sixel", "symbols"}) {
              if (mode == known) return {};
            }
            return "'" + mode + "' is not a mode; give auto, kitty, sixel or symbols";
          },
          ""))
      ->type_name("[=auto|kitty|sixel|symbols]");
  std::string windowId;
  app.add_option("--window-id", windowId,
                 "Draw into this existing X window (decimal or 0x hex), as a screen saver gives "
                 "one; also XSCREENSAVER_WINDOW")
      ->type_name("ID");
  app.add_flag("--root", o.rootWindow,
               "Draw into the root window (or the one --window-id or XSCREENSAVER_WINDOW names)");
  app.add_flag("--version", versionAsked, "Print the version and end");
  app.footer(
      "Keys: in a window from the keyboard and the --keys script; headless from the script\n"
      "alone. A redirected standard input (a file or a pipe, or --stdin stream) is read instead,\n"
      "in either, one byte for each key; its end ends the program. When the program waits for a\n"
      "key (after \"?\", at the key prompt) and the script has none left, a headless run\n"
      "ends as at the end of redirected input, and a window waits for a real key or to be\n"
      "closed.\n"
      "\n"
      "Window keys (the program never sees them):\n"
      "  Alt-Enter            fullscreen on and off\n"
      "  Pause                hold the picture until the next key, which only ends the pause\n"
      "  PrtSc, Ctrl-Ins      save the screen as smear-N.png in the current directory (Ctrl-Ins\n"
      "                       where the desktop takes PrtSc for itself)\n"
      "  Ctrl-Up, Ctrl-Down   twice or half as many frames a second\n"
      "  Ctrl-Del             start and stop a recording into smear-N.gif in the current\n"
      "                       directory (an image every --record-every frames)\n"
      "The window's title shows the speed once changed, a pause, a recording, and a saved\n"
      "screenshot or recording.\n"
      "In the terminal (--terminal), Ctrl-Up, Ctrl-Down and Pause act as in the window.\n"
      "\n"
      "Photosensitivity: faster than 3,000 frames a second (--fps, Ctrl-Up) parts of the\n"
      "picture flash more than 3 times a second on a 60 Hz screen, which can set off seizures\n"
      "in people with photosensitive epilepsy. The web page asks before it goes that fast.\n"
      "\n"
      "Screen saver: --window-id ID, --root, or XSCREENSAVER_WINDOW in the environment draw into\n"
      "a window the screen saver owns. It owns the input too: no key reaches the program, which\n"
      "runs until SIGTERM ends it (status 143) and leaves the window as it was given.\n"
      "\n"
      "Output files: - is standard output; links are followed, FIFOs and devices written in\n"
      "place, regular files written whole under a temporary name and renamed into place.\n"
      "A recording that cannot be written on (a full disk) ends the run, status 3.\n"
      "\n"
      "A headless run of known length shows its progress on standard error, when that is a\n"
      "terminal.\n"
      "\n"
      "Exit status: 0 when a key, the end of redirected input or of a key script, or closing the\n"
      "window ended the program; the error number (5, 6, 7, 9, 11, 14, 16) after a run-time\n"
      "error report; 2 for a bad command line; 3 when the host failed (no display, the display\n"
      "went away, a given window that does not exist, a terminal too small or gone, a file that\n"
      "cannot be written, a standard input that cannot be read); 120 \"Requires DOS 2.10 or\n"
      "later\"; 121 \"Out of memory\" at start-up; 122 DOS below 2; 130, 143 and 129 after\n"
      "SIGINT, SIGTERM and SIGHUP.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return {std::nullopt, program::kExitNormal};
  } catch (const CLI::ParseError& e) {
    std::cerr << "smear: " << e.what() << "\nRun 'smear --help' for the options.\n";
    return {std::nullopt, program::kExitBadCommandLine};
  }

  if (versionAsked) {
    std::cout << "smear " SMEAR_VERSION "\n";
    return {std::nullopt, program::kExitNormal};
  }

  auto fail = [](const std::string& message) {
    std::cerr << "smear: " << message << "\nRun 'smear --help' for the options.\n";
    return ParseOutcome{std::nullopt, program::kExitBadCommandLine};
  };
  if (!keys.empty() || app.count("--keys") > 0) {
    auto parsed = parseKeyScript(keys);
    if (auto* error = std::get_if<std::string>(&parsed)) return fail("--keys: " + *error);
    o.keys = std::get<std::vector<ScriptedKey>>(parsed);
  }
  if (frames > 0) {
    // After the script's own keys for that poll, so that the first key given still wins.
    const ScriptedKey escape{frames, *platform::keyCodeForName("Esc")};
    o.keys.insert(std::upper_bound(
                      o.keys.begin(), o.keys.end(), escape,
                      [](const ScriptedKey& a, const ScriptedKey& b) { return a.poll < b.poll; }),
                  escape);
  }
  const auto version = parseDosVersion(dosVersion);
  if (!version) {
    return fail("--dos-version: '" + dosVersion +
                "' is not a version; give X.YY, for example 6.22, 3.3 or 2.05");
  }
  if (app.count("--trace") > 0 && o.traceFile.empty())
    return fail("--trace: the file name is empty");
  if (app.count("--screenshot") > 0 && o.screenshotFile.empty()) {
    return fail("--screenshot: the file name is empty");
  }
  if (app.count("--record") > 0 && o.recordFile.empty()) {
    return fail("--record: the file name is empty");
  }
  // Two writers of one file: one of them would be lost.
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--trace", &o.traceFile}, {"--screenshot", &o.screenshotFile}, {"--record", &o.recordFile}};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      const auto& [first, firstFile] = outputs[i];
      const auto& [second, secondFile] = outputs[j];
      if (!firstFile->empty() && !secondFile->empty() && sameOutputFile(*firstFile, *secondFile)) {
        return fail(std::string(first) + " '" + *firstFile + "' and " + second + " '" +
                    *secondFile + "' name one file; give each a file of its own");
      }
    }
  }
  o.machine.dosVersion = *version;
  o.machine.adapter = video == "ega" ? platform::VideoAdapter::Ega : platform::VideoAdapter::Vga;
  o.machine.dataAreaBytes = dataArea;
  o.machine.enhancedKeyboard = keyboard == "enhanced";
  o.stdinChoice = handleChoice(stdinChoice);
  o.stdoutChoice = handleChoice(stdoutChoice);

  if (app.count("--terminal") > 0) {
    if (o.headless) return fail("--terminal and --headless exclude each other; give one of them");
    for (const auto& [fd, stream] : {std::pair{0, "input"}, std::pair{1, "output"}}) {
      if (isatty(fd) != 1) {
        return fail(std::string("--terminal draws in the terminal of standard input and output, "
                                "but standard ") +
                    stream + " is not a terminal; run it from a terminal, or without --terminal");
      }
    }
    o.terminal = terminalMode == "kitty"     ? TerminalMode::Kitty
                 : terminalMode == "sixel"   ? TerminalMode::Sixel
                 : terminalMode == "symbols" ? TerminalMode::Symbols
                                             : TerminalMode::Auto;
    if (const std::string why = outputIntoTerminal(o); !why.empty()) {
      return fail(why + "; give it a file or a pipe");
    }
  }

  if (app.count("--window-id") > 0) {
    o.givenWindow = parseWindowId(windowId);
    if (!o.givenWindow) {
      return fail("--window-id: '" + windowId +
                  "' is not a window id; give its number, decimal or 0x hex (as xwininfo "
                  "shows it)");
    }
    // Screen savers add the window they give to a hack's own command, --root included.
    o.rootWindow = false;
  }
  if ((o.headless || o.terminal) && o.drawsIntoGivenWindow()) {
    return fail(std::string(o.rootWindow ? "--root" : "--window-id") +
                " draws into a window, and " + (o.headless ? "--headless" : "--terminal") +
                " into none; give one of them");
  }
  // A screen saver names its window in the environment; the command line still decides.
  if (const char* variable = std::getenv("XSCREENSAVER_WINDOW");
      variable != nullptr && *variable != '\0' && !o.headless && !o.terminal && !o.givenWindow) {
    o.givenWindow = parseWindowId(variable);
    if (!o.givenWindow) {
      return fail(std::string("XSCREENSAVER_WINDOW: '") + variable +
                  "' is not a window id; it takes the window's number, decimal or 0x hex");
    }
    o.rootWindow = false;
  }
  // The screen saver owns the input: only an explicit --stdin stream makes the program read.
  if (o.drawsIntoGivenWindow() && o.stdinChoice == HandleChoice::Auto) {
    o.stdinChoice = HandleChoice::Console;
  }
  if (o.drawsIntoGivenWindow()) {
    for (const char* option : {"--scale", "--fullscreen"}) {
      if (app.count(option) > 0) {
        std::cerr << "smear: warning: " << option
                  << " has no effect in a given window (the picture fills it)\n";
      }
    }
  }

  if (o.headless || o.terminal) {
    const char* host = o.headless ? "--headless" : "--terminal";
    std::vector<std::string> ignored;
    for (const char* option : {"--scale", "--fullscreen", "--fps"}) {
      // The terminal's speed is set as the window's.
      if (o.terminal && std::string_view(option) == "--fps") continue;
      if (app.count(option) > 0) ignored.emplace_back(option);
    }
    if (!ignored.empty()) {
      std::string names = ignored.front();
      for (std::size_t i = 1; i < ignored.size(); ++i) {
        names += (i + 1 == ignored.size() ? " and " : ", ") + ignored[i];
      }
      const bool one = ignored.size() == 1;
      std::cerr << "smear: warning: " << names << (one ? " has" : " have") << " no effect with "
                << host << " (" << (one ? "it is" : "they are") << " for the window)\n";
    }
  }
  return {o, 0};
}

std::string outputIntoTerminal(const Options& options) {
  for (const auto& [option, path] : {std::pair{"--trace", &options.traceFile},
                                     std::pair{"--screenshot", &options.screenshotFile},
                                     std::pair{"--record", &options.recordFile}}) {
    if (path->empty()) continue;
    const OutputTarget target = resolveOutput(*path);
    if (target.kind == OutputTarget::Kind::Descriptor && isatty(target.descriptor) == 1) {
      return std::string(option) + " '" + *path +
             "' would write into the terminal that shows the picture";
    }
  }
  return "";
}

}  // namespace host
