// The progress line of a long headless run as a terminal shows it: which runs have one (a known
// length, a terminal on standard error), that it fits the terminal, and the summary that stays
// when the run ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/run/progress_line.h"
#include "pty_smear.h"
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
      {"--frames 200000", "32%, 65,536 of 200,000 frames, "},
      {"--keys 150000:Ctrl-Up,200000:x", "32%, 65,536 of 200,000 frames, "},
      {"--keys 200000:F1 --keyboard basic", ""},
      {"--keys 1:?", ""},
  };
  for (const auto& c : cases) {
    const std::string shown = onATerminal(c.arguments);
    if (*c.said == '\0') {
      EXPECT_EQ(shown.find("frames"), std::string::npos) << c.arguments << ": " << shown;
      continue;
    }
    // Drawn at the first look, after 65,536 frames, and at the end taken off for the summary.
    EXPECT_NE(shown.find("\r\033[Ksmear: " + std::string(c.said)), std::string::npos)
        << c.arguments << ": " << shown;
    const std::string clear = "\r\033[K", summary = "smear: 200,000 frames in ";
    EXPECT_EQ(shown.substr(shown.rfind(clear) + clear.size(), summary.size()), summary)
        << c.arguments << ": " << shown;
  }
}

// In a terminal of 40 columns and of 200, every line drawn fits (one column to spare, so that
// none wraps), the wide one says all, and the summary that stays gives the file's size.
TEST(ProgressEndToEnd, TheLineFitsTheTerminalAndASummaryStays) {
  for (const int columns : {40, 200}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    TemporaryDirectory dir;
    testing_support::PtySetup setup;
    setup.columns = columns;
    setup.arguments = {"--headless", "--frames", "300000", "--record", dir.file("r.gif")};
    testing_support::PtySmear smear(setup);
    ASSERT_TRUE(smear.started());
    const int status = smear.waitForEnd();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << smear.output;
    const std::string& shown = smear.output;
    const std::string clear = "\r\033[K";
    std::vector<std::string> lines;
    for (std::size_t at = shown.find(clear); at != std::string::npos;) {
      const std::size_t next = shown.find(clear, at + clear.size());
      lines.push_back(shown.substr(at + clear.size(), next == std::string::npos
                                                          ? std::string::npos
                                                          : next - at - clear.size()));
      at = next;
    }
    ASSERT_GE(lines.size(), 2u) << shown;
    // The last is the summary, on a line of its own (the terminal ends it with CR LF).
    const std::string summary = lines.back();
    lines.pop_back();
    bool saidAll = false;
    for (const std::string& line : lines) {
      if (line.empty()) continue;  // taken off
      EXPECT_LE(static_cast<int>(line.size()), columns - 1) << line;
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      EXPECT_NE(line.find('%'), std::string::npos) << line;
      saidAll = saidAll || (line.find(" of 300,000 frames, ") != std::string::npos &&
                            line.find(" a second, ") != std::string::npos &&
                            line.find(", recording ") != std::string::npos &&
                            line.find(" of about ") != std::string::npos);
    }
    EXPECT_EQ(saidAll, columns == 200) << shown;
    const std::string size =
        host::ProgressLine::bytesText(std::filesystem::file_size(dir.file("r.gif")));
    EXPECT_EQ(summary.substr(summary.size() - 2), "\r\n") << summary;
    EXPECT_LE(static_cast<int>(summary.size()) - 2, columns - 1) << summary;
    EXPECT_EQ(summary.rfind("smear: 300,000 frames", 0), 0u) << summary;
    EXPECT_NE(summary.find(size + "\r\n"), std::string::npos) << summary << " for " << size;
  }
}

// A recording expected to pass a gigabyte says so at the start; the line then goes on as ever.
TEST(ProgressEndToEnd, ARecordingOfMoreThanAGigabyteIsSaidAtTheStart) {
  testing_support::PtySetup setup;
  setup.arguments = {"--headless", "--frames", "5000000", "--record", "/dev/null"};
  testing_support::PtySmear smear(setup);
  ASSERT_TRUE(smear.started());
  EXPECT_TRUE(smear.readUntilContains("%,"));
  smear.signal(SIGTERM);
  smear.waitForEnd();
  EXPECT_EQ(
      smear.output.rfind("smear: the recording of 5,000,000 frames will be about 1.2 GB\r\n", 0),
      0u)
      << smear.output;
}

TEST(ProgressEndToEnd, NothingWhenStandardErrorIsNoTerminal) {
  const testing_support::ProcessResult r =
      testing_support::runSmear({"--headless", "--frames", "200000"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
