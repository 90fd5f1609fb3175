/*
 * Runs the smear binary from outside and judges it by its exit status, its standard output and
 * error, and the trace and screenshot files it leaves. Except for --help and --version, the runs
 * are headless, and a key script of N:key entries, --frames, the end of the input or a failure
 * ends them. The trace holds one row for each frame, so tsv(...).size() tells at which frame a run
 * stopped. Status 2 is a refused command line and 3 a file or stream that could not be used; 5, 7
 * and 120 to 122 are the endings the emulated machine's settings bring about.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "numeric/single.h"
#include "run_binary.h"

namespace {

using testing_support::readFile;
using testing_support::runSmear;
using testing_support::TemporaryDirectory;

// Splits a trace into rows and tab-separated cells. The newline that ends the last row opens no
// further one, so "1\t2\n" gives one row of two cells and an empty text gives no rows: the tests
// can take the row count as the frame count. A tab at the very end of a line adds no empty cell.
std::vector<std::vector<std::string>> tsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

// The trace writes its floating-point cells as the hexadecimal bits of a single, which lose
// nothing to decimal rounding. std::stoul throws on a cell that does not start as a number, which
// fails the test.
float single(const std::string& hex) {
  return numeric::singleFromBits(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
}

// A row has 21 cells: the frame number, four phases, eight more singles and eight whole numbers (1
// + 4 + 8 + 8). The Esc at poll 2 ends the run after the second frame.
TEST(EndToEnd, TraceOfTheFirstTwoFrames) {
  TemporaryDirectory dir;
  const auto r = runSmear({"--headless", "--keys", "2:Esc", "--trace", dir.file("t.tsv")});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto rows = tsv(readFile(dir.file("t.tsv")));
  // Fatal checks, because the code below indexes the rows and their cells without looking at the
  // sizes again.
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) ASSERT_EQ(row.size(), 21u);
  const auto& f = rows[0];
  EXPECT_EQ(f[0], "1");
  const float phases[] = {0.070554756f, 0.053342402f, 0.057951864f, 0.028956247f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(single(f[1 + i]), phases[i]);
  EXPECT_FLOAT_EQ(single(f[5]), 199.50241f);  // ampY
  EXPECT_FLOAT_EQ(single(f[6]), 199.71553f);  // ampX
  EXPECT_FLOAT_EQ(single(f[7]), 205.78221f);
  EXPECT_FLOAT_EQ(single(f[8]), 399.1675f);
  EXPECT_FLOAT_EQ(single(f[9]), 4.52922f);
  EXPECT_FLOAT_EQ(single(f[10]), 8.747401f);
  EXPECT_FLOAT_EQ(single(f[11]), 225.68324f);
  EXPECT_FLOAT_EQ(single(f[12]), 397.01892f);
  // The whole numbers agree with the singles rounded to nearest, in another order: cells 9 and 10
  // (4.529, 8.747) give 5 and 9, cells 7 and 8 (205.78, 399.17) give 206 and 399, and the last
  // two, 226 and 397, come from cells 11 and 12.
  const std::vector<std::string> first(f.begin() + 13, f.end());
  EXPECT_EQ(first, (std::vector<std::string>{"5", "9", "206", "399", "51", "51", "226", "397"}));
  const auto& g = rows[1];
  EXPECT_EQ(g[0], "2");
  EXPECT_FLOAT_EQ(single(g[7]), 219.7721f);
  EXPECT_FLOAT_EQ(single(g[8]), 397.54736f);
  EXPECT_FLOAT_EQ(single(g[9]), 0.68029135f);
  EXPECT_FLOAT_EQ(single(g[10]), 5.140327f);
  const std::vector<std::string> second(g.begin() + 13, g.end());
  EXPECT_EQ(second, (std::vector<std::string>{"1", "5", "220", "398", "51", "51", "239", "394"}));
}

// Each case is refused with status 2, a message holding the text in says, and nothing on standard
// output.
TEST(EndToEnd, BadCommandLinesAreRefusedBeforeAnythingRuns) {
  TemporaryDirectory dir;
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"--keys", "2:Bogus"}, "'2:Bogus'"},
      {{"--keys", "0:Esc"}, "'0:Esc'"},
      {{"--keys", "Esc"}, "no ':'"},
      {{"--keys", "5:"}, "the key is missing"},
      {{"--keys", "x:Esc"}, "N must be a whole number"},
      {{"--keys", "1:Esc,,2:a"}, "bad key script entry ''"},
      {{"--bogus"}, "--bogus"},
      {{"--video", "cga"}, "vga"},
      {{"--dos-version", "six"}, "X.YY"},
      {{"--data-area", "70000"}, "--data-area"},
      {{"--keyboard", "ps2"}, "enhanced"},
      {{"--stdin", "tty"}, "console"},
      {{"--trace"}, "--trace"},
      {{"--screenshot"}, "--screenshot"},
      {{"--keys"}, "--keys"},
      {{"--stdout", "pipe"}, "console"},
      {{"--scale", "0"}, "1 to 16"},
      {{"--scale", "2.5"}, "1 to 16"},
      {{"--fps", "-1"}, "from 0"},
      {{"--fps", "fast"}, "from 0"},
      {{"--data-area", "x"}, "0 to 65536"},
      {{"--frames", "0"}, "--frames"},
      {{"--frames", "-3"}, "--frames"},
      {{"--frames", "many"}, "--frames"},
      {{"--frames"}, "--frames"},
  };
  for (const auto& c : cases) {
    // A valid request for a screenshot comes first, so that a run started in spite of the bad
    // option would leave s.png behind. The options under test go last, which leaves those without
    // a value, such as a lone --trace, with nothing after them to take as one.
    std::vector<std::string> arguments = {"--headless", "--screenshot", dir.file("s.png")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto r = runSmear(arguments);
    EXPECT_EQ(r.status, 2) << c.arguments[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.png")));
  }
}

TEST(EndToEnd, HelpListsTheOptions) {
  const auto r = runSmear({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--headless", "--keys", "--frames", "--trace", "--screenshot",
                             "--video", "--dos-version", "--data-area", "--keyboard", "--stdin",
                             "--stdout", "--scale", "--fullscreen", "--fps", "--version"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

// What a user looks for before anything else: the window's own keys, where their screenshots
// go, and where the program's keys come from in each host. Both --help and the README say it.
TEST(EndToEnd, HelpAndTheReadmeTellTheWindowKeysAndWhereKeysComeFrom) {
  // --help fills its lines to 80 columns: its words, each run of blanks and line ends as one.
  testing_support::ProcessResult help = runSmear({"--help"});
  std::string words;
  // A blank is added only after a word, so leading blanks vanish and a run of them becomes one: "a
  // \n  b" turns into "a b".
  for (const char c : help.out) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!words.empty() && words.back() != ' ')) words += blank ? ' ' : c;
  }
  // Stored back in help.out because the loop below reuses the name words for the phrase it looks
  // for. The README is searched as it stands, so there a phrase must not be broken across two
  // lines.
  help.out = words;
  const std::string readme = readFile(SMEAR_SOURCE_DIR "/README.md");
  ASSERT_FALSE(readme.empty());
  for (const char* words :
       {"Alt-Enter", "Pause", "PrtSc", "Ctrl-Ins", "Ctrl-Up", "Ctrl-Down", "smear-N.png",
        "current directory", "title", "redirected standard input", "the script",
        "waits for a real key", "ends as at the end of redirected input"}) {
    EXPECT_NE(help.out.find(words), std::string::npos) << "--help: " << words;
    EXPECT_NE(readme.find(words), std::string::npos) << "README: " << words;
  }
}

// Faster than 3,000 frames a second parts of the picture flash more than 3 times a second
// (scripts/flash-count.py): --help, the manual page and the README say so, however their lines
// are broken.
TEST(EndToEnd, HelpTheManualAndTheReadmeWarnOfFlashing) {
  // Turns line ends into blanks first and then merges neighbouring blanks; the other way round, a
  // line end beside a blank would leave two. It works on its own copy of the text.
  const auto oneLine = [](std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    text.erase(
        std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
        text.end());
    return text;
  };
  const std::string texts[] = {oneLine(runSmear({"--help"}).out),
                               oneLine(readFile(SMEAR_SOURCE_DIR "/data/smear.6.in")),
                               oneLine(readFile(SMEAR_SOURCE_DIR "/README.md"))};
  for (const std::string& text : texts) {
    // The phrase stops at the first digit, so the test does not depend on how the rest of the
    // number is written.
    EXPECT_NE(text.find("Photosensitivity: faster than 3"), std::string::npos)
        << text.substr(0, 60);
    EXPECT_NE(text.find("photosensitive epilepsy"), std::string::npos) << text.substr(0, 60);
  }
}

// SMEAR_VERSION is fixed when the tests are compiled, so tests and binary have to come from the
// same build configuration.
TEST(EndToEnd, VersionIsTheProjectsOwn) {
  const auto r = runSmear({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("smear ") + SMEAR_VERSION + "\n");
  EXPECT_EQ(r.err, "");
}

// Whichever comes first ends the run: Esc at poll 3 beats --frames 5, and --frames 5 beats Esc at
// poll 7. Alt-Enter at poll 4 does not end the animation, so that run goes on to its sixth frame.
TEST(EndToEnd, FramesEndsTheRunAsAnEscapeAtThatPollWould) {
  const struct {
    std::vector<std::string> arguments;
    std::size_t frames;
  } cases[] = {
      {{"--frames", "5"}, 5},
      {{"--frames", "1"}, 1},
      // With a key script the first key wins.
      {{"--frames", "5", "--keys", "3:Esc"}, 3},
      {{"--keys", "7:Esc", "--frames", "5"}, 5},
      {{"--keys", "4:Alt-Enter", "--frames", "6"}, 6},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so that a trace left by the one before cannot be counted.
    TemporaryDirectory dir;
    std::vector<std::string> arguments = {"--headless", "--trace", dir.file("t.tsv")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto r = runSmear(arguments);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tsv(readFile(dir.file("t.tsv"))).size(), c.frames) << c.arguments[1];
  }
}

// The warning names the window options that were given and no others, and without such options
// standard error stays empty.
TEST(EndToEnd, WindowOptionsWithHeadlessAreNamedInAWarning) {
  auto r = runSmear({"--headless", "--frames", "2", "--scale", "2", "--fps", "5", "--fullscreen"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--scale", "--fps", "--fullscreen"}) {
    EXPECT_NE(r.err.find(option), std::string::npos) << option << ": " << r.err;
  }
  // One line end: the three options share a single warning line.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  r = runSmear({"--headless", "--frames", "2", "--fps", "5"});
  EXPECT_NE(r.err.find("--fps"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("--scale"), std::string::npos) << r.err;
  r = runSmear({"--headless", "--frames", "2"});
  EXPECT_EQ(r.err, "");
}

// Neither a key nor a frame limit is given, so the run has to end by itself once the report is
// written.
TEST(EndToEnd, NoModeTwelveReportsOnTheStreamAtOnce) {
  const auto r = runSmear({"--headless", "--video", "ega", "--stdout", "stream"});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "\r\nIllegal function call in module BRUMI    at address 1000:0019\r\n");
}

// With the console as output the report does not reach the process's standard output. The script
// supplies the x for the program to go on with.
TEST(EndToEnd, NoModeTwelveOnTheConsoleWaitsForAKey) {
  const auto r = runSmear({"--headless", "--video", "ega", "--stdout", "console", "--keys", "1:x"});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
}

// Too little memory shows in two ways: 40000 fails with 121 and a bare message, while 44480 gets
// further and fails with 7 and a message naming the module.
TEST(EndToEnd, StartupFailures) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* out;
  } cases[] = {
      {{"--dos-version", "2.05"}, 120, "\r\nRequires DOS 2.10 or later\r\n"},
      {{"--dos-version", "1.0"}, 122, ""},
      {{"--data-area", "40000"}, 121, "\r\nOut of memory\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--headless", "--stdout", "stream", "--keys", "1:Esc"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto r = runSmear(arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments[1];
    EXPECT_EQ(r.out, c.out) << c.arguments[1];
  }
  const auto r = runSmear({"--headless", "--stdout", "stream", "--data-area", "44480"});
  EXPECT_EQ(r.status, 7);
  // The first 46 characters end just before the address, whose value is left open.
  EXPECT_EQ(r.out.substr(0, 46), "\r\nOut of memory in module BRUMI    at address ");
}

// Leading blanks of the value are dropped before the echo, and an empty value prints nothing, not
// even a line end.
TEST(EndToEnd, No87IsEchoedBeforeThePicture) {
  auto r = runSmear({"--headless", "--stdout", "stream", "--keys", "3:Esc"}, {"NO87=  hello"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "hello\r\n");
  r = runSmear({"--headless", "--stdout", "stream", "--keys", "3:Esc"}, {"NO87="});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST(EndToEnd, RedirectedInputIsReadInsteadOfTheKeyboard) {
  TemporaryDirectory dir;
  { std::ofstream(dir.file("empty")); }
  // The script's Esc would come at frame 100, so a trace of one row shows that the end of the
  // empty file stopped the run, not the script.
  auto r = runSmear({"--headless", "--trace", dir.file("t.tsv"), "--keys", "100:Esc"}, {},
                    "< " + testing_support::shellQuote(dir.file("empty")));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(tsv(readFile(dir.file("t.tsv"))).size(), 1u);  // one frame, then the end
}

// Writes to /dev/full fail with "no space left", while writing to a pipe without a reader raises
// SIGPIPE, which by default kills the process and would show as status 141 (128 + 13).
TEST(EndToEnd, OutputThatCannotBeWrittenNeitherKillsNorHangs) {
  // A full device and a reader that has gone: the report, the echo and the credit line are
  // lost, the program goes on and ends as it would.
  auto r = runSmear({"--headless", "--video", "ega", "--stdout", "stream"}, {},
                    "< /dev/null > /dev/full");
  EXPECT_EQ(r.status, 5);
  TemporaryDirectory dir;
  // The pipeline's own status is that of true, so the program's is taken from PIPESTATUS, a bash
  // array, and passed on through a file. Hence bash by name, as std::system runs sh.
  const std::string command =
      "env NO87=hello " + testing_support::shellQuote(SMEAR_BINARY) +
      " --headless --stdout stream --keys 5:?,5:x < /dev/null | true; echo ${PIPESTATUS[0]} > " +
      testing_support::shellQuote(dir.file("status"));
  ASSERT_EQ(std::system(("bash -c " + testing_support::shellQuote(command)).c_str()), 0);
  EXPECT_EQ(readFile(dir.file("status")), "0\n");
}

// Here descriptor 1 is not open at all (>&-), unlike a full device or a broken pipe. NO87 is set
// in all three cases, so there is text to lose even where the picture adds none.
TEST(EndToEnd, AClosedStandardOutputLosesTheTextOnly) {
  const struct {
    std::string arguments;
    int status;
  } cases[] = {
      {"--video ega", 5},     // the report
      {"--keys 5:?,5:x", 0},  // the credit line
      {"--keys 5:Esc", 0},    // the NO87 echo
  };
  for (const auto& c : cases) {
    const std::string command = "env NO87=hello " + testing_support::shellQuote(SMEAR_BINARY) +
                                " --headless --stdout stream " + c.arguments + " < /dev/null >&-";
    const int raw = std::system(("bash -c " + testing_support::shellQuote(command)).c_str());
    // std::system returns a wait status, from which an exit code can be read only if the process
    // exited rather than being killed.
    ASSERT_TRUE(WIFEXITED(raw)) << c.arguments;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.arguments;
  }
}

// dir.file("") is the directory itself: the shell can open it for reading, but reading from it
// fails, which sets this case apart from an empty file.
TEST(EndToEnd, AStandardInputThatCannotBeReadEndsTheRunAsAFailure) {
  TemporaryDirectory dir;
  const auto r = runSmear({"--headless", "--trace", dir.file("t.tsv"), "--screenshot",
                           dir.file("s.png"), "--keys", "100:Esc"},
                          {}, "< " + testing_support::shellQuote(dir.file("")));
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("standard input cannot be read"), std::string::npos) << r.err;
  // The run itself ended as at the end of the input: one frame, the screen restored, the
  // files written.
  EXPECT_EQ(tsv(readFile(dir.file("t.tsv"))).size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(dir.file("s.png")));
}

TEST(EndToEnd, AFloodOfKeysAtOneFrameKeepsWhatTheBufferHolds) {
  // A thousand keys the animation ignores fill the buffer; the key after them is lost, so the
  // animation goes on until the key typed later.
  std::string keys;
  // The comma closing each entry joins the list to the "3:x" added later; an empty entry would
  // make the script a bad one.
  for (int i = 0; i < 1000; ++i) keys += "3:Alt-Enter,";
  TemporaryDirectory dir;
  auto r = runSmear({"--headless", "--trace", dir.file("t.tsv"), "--keys", keys + "3:x,40:Esc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tsv(readFile(dir.file("t.tsv"))).size(), 40u);
  // Fourteen of them leave room for the key.
  keys.clear();
  for (int i = 0; i < 14; ++i) keys += "3:Alt-Enter,";
  r = runSmear({"--headless", "--trace", dir.file("t.tsv"), "--keys", keys + "3:x,40:Esc"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The first run left 40 rows in this same file, so fewer rows also show that the second run
  // replaced it. Fourteen ignored keys and the x make fifteen waiting at once.
  EXPECT_LT(tsv(readFile(dir.file("t.tsv"))).size(), 40u);
}

// Missing directories are not created for either file: both runs fail with 3, and the temporary
// directory is still empty at the end.
TEST(EndToEnd, AScreenshotThatCannotBeWrittenIsAClearFailure) {
  TemporaryDirectory dir;
  const auto r =
      runSmear({"--headless", "--keys", "2:Esc", "--screenshot", dir.file("missing/dir/s.png")});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  const auto t = runSmear({"--headless", "--keys", "2:Esc", "--trace", dir.file("no/t.tsv")});
  EXPECT_EQ(t.status, 3);
  EXPECT_NE(t.err.find("cannot write"), std::string::npos) << t.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("")));  // nothing half-written left behind
}

}  // namespace
