// The output files of the real binary (--trace, --screenshot) as scripts use them: standard
// output, links, FIFOs and devices, the file's mode, the checks before the first frame, and
// the standard descriptors a shell may have closed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::shell;
using testing_support::shellQuote;
using testing_support::ShellResult;
using testing_support::TemporaryDirectory;

int lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool isTrace(const std::string& text, int frames) {
  return lines(text) == frames && text.rfind("1\t", 0) == 0;
}

constexpr const char* kThreeFrames = "\"$SMEAR\" --headless --keys 3:Esc";

TEST(OutputFiles, StandardOutputIsWrittenAsItStands) {
  // Into a file and into a pipe; "-" and the names the system gives standard output. A link
  // of our own stands for /dev/stdout, which a test must not put at risk.
  for (const std::string path : {"-", "/proc/self/fd/1", "/dev/fd/1", "stdout-link"}) {
    for (const bool pipe : {false, true}) {
      TemporaryDirectory dir;
      const std::string run = std::string(kThreeFrames) + " --trace " + shellQuote(path);
      const ShellResult r = shell(dir, "ln -s /dev/stdout stdout-link && " +
                                           (pipe ? run + " | cat; exit ${PIPESTATUS[0]}" : run));
      EXPECT_EQ(r.status, 0) << path << ": " << r.err;
      EXPECT_TRUE(isTrace(r.out, 3)) << path << (pipe ? " (pipe): " : ": ") << r.out;
      EXPECT_FALSE(fs::exists(dir.file("-"))) << path;
      EXPECT_TRUE(fs::is_symlink(dir.file("stdout-link")));
      // Nothing else in the directory: no file named after the path, no temporary.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator{}), 1)
          << path;
    }
  }
  // A screenshot on standard output is the PNG itself.
  TemporaryDirectory dir;
  const ShellResult r = shell(dir, std::string(kThreeFrames) + " --screenshot -");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 8), "\x89PNG\r\n\x1A\n");
}

TEST(OutputFiles, ALinkIsFollowedAndKept) {
  const struct {
    const char* setup;  // makes "link" (and what it points to)
    const char* target;
  } cases[] = {
      {"ln -s t.tsv link", "t.tsv"},                      // to a file still to come
      {"echo old > t.tsv && ln -s t.tsv link", "t.tsv"},  // to a file that exists
      {"mkdir sub && ln -s ../t.tsv sub/l && ln -s sub/l link", "t.tsv"},  // a chain, relative
      {"mkdir sub && ln -s \"$PWD/sub/t.tsv\" link", "sub/t.tsv"},         // absolute, elsewhere
  };
  for (const auto& c : cases) {
    TemporaryDirectory dir;
    const ShellResult r =
        shell(dir, std::string(c.setup) + " && " + kThreeFrames + " --trace link");
    EXPECT_EQ(r.status, 0) << c.setup << ": " << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("link"))) << c.setup;
    EXPECT_TRUE(isTrace(readFile(dir.file(c.target)), 3)) << c.setup;
  }
}

TEST(OutputFiles, AFifoIsWrittenInPlace) {
  TemporaryDirectory dir;
  // The reader waits on the FIFO before the program starts, as a script's reader would.
  const ShellResult r =
      shell(dir, "mkfifo f && { timeout 30 cat f > got & } && " + std::string(kThreeFrames) +
                     " --trace f; status=$?; wait; exit $status");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(isTrace(readFile(dir.file("got")), 3)) << readFile(dir.file("got"));
  EXPECT_EQ(fs::symlink_status(dir.file("f")).type(), fs::file_type::fifo);
}

// As root a program that replaced a device would replace it for the whole machine: these runs
// are made as an unprivileged user, whom the system never lets do that.
std::string unprivileged() {
  if (geteuid() != 0) return "";
  return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

TEST(OutputFiles, DevicesAreWrittenInPlaceAndTheirFailuresReported) {
  TemporaryDirectory dir;
  const std::string smear = unprivileged() + "\"$SMEAR\" --headless --keys 3:Esc";
  if (shell(dir, smear + " --version").status != 0) {
    GTEST_SKIP() << "the binary cannot be run as an unprivileged user here";
  }
  ShellResult r = shell(dir, smear + " --trace /dev/null --screenshot /dev/zero");
  EXPECT_EQ(r.status, 0) << r.err;
  // A device that is full: the failure says so, whatever writes to it.
  for (const char* option : {"--trace", "--screenshot", "--record"}) {
    r = shell(dir, smear + " " + option + " /dev/full");
    EXPECT_EQ(r.status, 3) << option;
    EXPECT_NE(r.err.find("cannot write '/dev/full': No space left on device"), std::string::npos)
        << option << ": " << r.err;
  }
  for (const char* device : {"/dev/null", "/dev/zero", "/dev/full"}) {
    EXPECT_EQ(fs::symlink_status(device).type(), fs::file_type::character) << device;
  }
}

TEST(OutputFiles, ANewFileHasTheModeTheUmaskLeavesAndAnExistingOneKeepsItsOwn) {
  const struct {
    const char* umask;
    fs::perms mode;
  } cases[] = {
      {"022", fs::perms(0644)},
      {"077", fs::perms(0600)},
      {"002", fs::perms(0664)},
  };
  for (const auto& c : cases) {
    TemporaryDirectory dir;
    const ShellResult r =
        shell(dir, std::string("echo old > s.png && chmod 0701 s.png && umask ") + c.umask +
                       " && " + kThreeFrames + " --trace t.tsv --screenshot s.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status(dir.file("t.tsv")).permissions(), c.mode) << c.umask;
    EXPECT_EQ(fs::status(dir.file("s.png")).permissions(), fs::perms(0701)) << c.umask;
    EXPECT_EQ(readFile(dir.file("s.png")).substr(0, 4), "\x89PNG");
  }
}

TEST(OutputFiles, APathThatCannotBeWrittenEndsTheRunBeforeItsFirstFrame) {
  // No key ends these runs: only the check at the start can.
  const struct {
    const char* setup;
    const char* option;
    const char* path;
  } cases[] = {
      {"true", "--screenshot", "nowhere/x.png"},
      {"echo x > file", "--screenshot", "file/x.png"},
      {"mkdir sub", "--trace", "sub"},
      {"mkdir sub", "--screenshot", "sub/"},
      {"ln -s nowhere/t.tsv link", "--trace", "link"},
      {"exec 1>&-", "--trace", "-"},
  };
  for (const auto& c : cases) {
    TemporaryDirectory dir;
    const std::string other =
        std::string(c.option) == "--trace" ? "--screenshot s.png" : "--trace t.tsv";
    const ShellResult r = shell(dir, std::string(c.setup) + " && \"$SMEAR\" --headless " +
                                         c.option + " " + c.path + " " + other);
    EXPECT_EQ(r.status, 3) << c.option << " " << c.path;
    EXPECT_NE(r.err.find(std::string("'") + c.path + "'"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("t.tsv")) || fs::exists(dir.file("s.png"))) << c.path;
  }
}

TEST(OutputFiles, OneFileNamedByTwoOptionsIsABadCommandLine) {
  const struct {
    const char* setup;
    const char* trace;
    const char* screenshot;
  } cases[] = {
      {"true", "t", "t"},
      {"true", "t", "./t"},
      {"mkdir sub", "sub/../t", "t"},
      {"true", "-", "-"},
      {"true", "-", "/proc/self/fd/1"},
      {"ln -s t link", "link", "t"},
      {"echo old > t && ln -s t link", "t", "link"},
      // A FIFO's reader would get the two outputs' bytes mixed.
      {"mkfifo t", "t", "t"},
  };
  for (const auto& c : cases) {
    TemporaryDirectory dir;
    const ShellResult r =
        shell(dir, std::string(c.setup) + " && " + kThreeFrames + " --trace " + c.trace +
                       " --screenshot " + c.screenshot + " > out; echo $? > status");
    EXPECT_EQ(readFile(dir.file("status")), "2\n") << c.trace << " " << c.screenshot << r.err;
    EXPECT_NE(r.err.find("--trace"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--screenshot"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.file("out")), "");
    EXPECT_FALSE(fs::is_regular_file(dir.file("t")) && fs::file_size(dir.file("t")) != 4)
        << c.trace;
  }
}

// A device that any number of writers share, such as /dev/null, is no one file to fight over.
TEST(OutputFiles, ADeviceThatWritersShareMayBeNamedByEveryOption) {
  TemporaryDirectory dir;
  const ShellResult r =
      shell(dir, std::string(kThreeFrames) +
                     " --trace /dev/null --screenshot /dev/null --record /dev/null && " +
                     kThreeFrames + " --trace - --record /dev/stdout > /dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(OutputFiles, ClosedStandardDescriptorsAreNeverTakenByTheFiles) {
  const struct {
    const char* environment;
    const char* arguments;
    const char* redirection;
    int status;
    int frames;
  } cases[] = {
      // Handle 0 closed is the console: the key script is read, not the trace.
      {"", "--keys 3:a", "<&-", 0, 3},
      // Handle 1 closed is the console: the echo and the report go to the screen.
      {"NO87=hello", "--keys 3:Esc", ">&-", 0, 3},
      {"", "--video ega --keys 1:x", ">&-", 5, 0},
      // Messages on a closed standard error are lost, never written into the trace.
      {"", "--keys 3:Esc --fps 5", "2>&-", 0, 3},
      {"", "--keys 3:Esc", "<&- >&- 2>&-", 0, 3},
  };
  for (const auto& c : cases) {
    TemporaryDirectory dir;
    const ShellResult r =
        shell(dir, std::string("env ") + c.environment + " \"$SMEAR\" --headless " + c.arguments +
                       " --trace t.tsv " + c.redirection + "; echo $? > status");
    EXPECT_EQ(readFile(dir.file("status")), std::to_string(c.status) + "\n")
        << c.arguments << " " << c.redirection << ": " << r.err;
    const std::string trace = readFile(dir.file("t.tsv"));
    EXPECT_EQ(lines(trace), c.frames) << c.arguments << " " << c.redirection << ": " << trace;
    EXPECT_EQ(trace.find_first_not_of("0123456789abcdef\t\n-"), std::string::npos)
        << c.arguments << " " << c.redirection << ": " << trace;
  }
}

}  // namespace
