// The progress line of a long headless run as a terminal shows it: which runs have one (a known
// length, a terminal on standard error), and that it is gone when the run ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "run_binary.h"

namespace {

using testing_support::readFile;
using testing_support::shellQuote;
using testing_support::TemporaryDirectory;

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
