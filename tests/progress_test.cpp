// The progress line of a long headless run: what it says, which runs have one (a known length,
// a terminal on standard error), and that it is gone when the run ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "host/run/progress_line.h"
#include "host/shared/key_script.h"
#include "platform/key_names.h"
#include "run_binary.h"

namespace {

using testing_support::readFile;
using testing_support::shellQuote;
using testing_support::TemporaryDirectory;

TEST(ProgressLine, SaysFramesDoneOfAllTheRateAndTheTimeLeft) {
  const struct {
    std::uint64_t done, total;
    double rate;
    const char* text;
  } cases[] = {
      {65536, 45000000, 1190476.2,
       "smear: 65,536 of 45,000,000 frames, 1,190,476 a second, 38 s left"},
      {1000, 3000000, 10000, "smear: 1,000 of 3,000,000 frames, 10,000 a second, 5 min 0 s left"},
      {0, 100, 0, "smear: 0 of 100 frames, 0 a second"},
      {5, 8000000000, 1000,
       "smear: 5 of 8,000,000,000 frames, 1,000 a second, 2,222 h 13 min left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::ProgressLine::text(c.done, c.total, c.rate), c.text);
  }
}

TEST(ProgressLine, TheLoopEndsAtTheFirstKeyItsPollReports) {
  const auto key = [](std::uint64_t poll, const char* name) {
    return host::ScriptedKey{poll, *platform::keyCodeForName(name)};
  };
  const struct {
    std::vector<host::ScriptedKey> keys;
    bool enhanced;
    std::uint64_t poll;
  } cases[] = {
      {{key(100, "Esc")}, true, 100},
      {{key(7, "?"), key(9, "x")}, true, 7},
      // Ctrl-Up and Ctrl-Break are dropped by the poll.
      {{key(5, "Ctrl-Up"), key(6, "Ctrl-Break"), key(300, "a")}, true, 300},
      {{key(40, "F1")}, true, 40},
      {{key(40, "F1")}, false, 0},  // a basic keyboard's BIOS may change an extended key
      {{key(40, "Grey-Up"), key(50, "A")}, true, 40},
      {{}, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::pollThatEndsTheLoop(c.keys, c.enhanced), c.poll)
        << (c.keys.empty() ? 0 : c.keys.front().poll);
  }
}

// What a terminal shows of the run: under script(1), which gives it one and passes on what
// the program writes there.
std::string onATerminal(const std::string& arguments) {
  TemporaryDirectory dir;
  const std::string command = std::string(SMEAR_BINARY) + " --headless " + arguments;
  std::system(("env -u NO87 timeout -s KILL 120 script -qec " + shellQuote(command) +
               " /dev/null < /dev/null > " + shellQuote(dir.file("shown")) + " 2>&1")
                  .c_str());
  return readFile(dir.file("shown"));
}

TEST(ProgressEndToEnd, ALongRunOfKnownLengthShowsHowFarItHasCome) {
  if (std::system("command -v script > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "script(1) is missing (util-linux)";
  }
  const struct {
    const char* arguments;
    const char* said;  // empty: no line at all
  } cases[] = {
      {"--frames 200000", " of 200,000 frames, "},
      {"--keys 150000:Ctrl-Up,200000:x", " of 200,000 frames, "},
      {"--keys 200000:F1 --keyboard basic", ""},
      {"--keys 1:?", ""},
  };
  for (const auto& c : cases) {
    const std::string shown = onATerminal(c.arguments);
    if (*c.said == '\0') {
      EXPECT_EQ(shown.find("frames"), std::string::npos) << c.arguments << ": " << shown;
      continue;
    }
    // Drawn at the first look, after 65,536 frames, and taken off at the end.
    EXPECT_NE(shown.find("\r\033[Ksmear: 65,536" + std::string(c.said)), std::string::npos)
        << c.arguments << ": " << shown;
    EXPECT_NE(shown.find(" a second, "), std::string::npos) << shown;
    const std::string clear = "\r\033[K";
    EXPECT_EQ(shown.substr(shown.rfind(clear)), clear) << c.arguments << ": " << shown;
  }
}

TEST(ProgressEndToEnd, NothingWhenStandardErrorIsNoTerminal) {
  const testing_support::ProcessResult r =
      testing_support::runSmear({"--headless", "--frames", "200000"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
