// The output files of the real binary when things go wrong: a file too large, a full disk, a
// file the user may not write, an existing file's mode, owner and links, long names, a reader
// that has gone or that takes nothing, a signal before the first frame or a kill, no thread or
// no memory to be had. Whatever happens, a file is whole or not there, nothing is left beside
// it, and the status is the one the README gives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gif_reading.h"
#include "run_binary.h"
#include "webp_reading.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::readGif;
using testing_support::readIndexedPng;
using testing_support::shell;
using testing_support::shellQuote;
using testing_support::ShellResult;
using testing_support::TemporaryDirectory;

std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

// Whether the file is one whole output of its kind: every line of a trace complete, a GIF that
// the GIF library reads to its end, a WebP that libwebp's demuxer reads, a PNG that libpng
// reads.
bool whole(const std::string& path) {
  const std::string content = readFile(path);
  if (path.ends_with(".gif")) return readGif(content).has_value();
  if (path.ends_with(".webp")) return testing_support::readWebp(content).has_value();
  if (path.ends_with(".png")) return readIndexedPng(path).has_value();
  return !content.empty() && content.back() == '\n' && content.rfind("1\t", 0) == 0;
}

// The three outputs, each with a run long enough that its file outgrows a few KiB.
struct Output {
  const char* option;
  const char* file;
  const char* frames;
};
constexpr Output kOutputs[] = {
    {"--trace", "t.tsv", "100000"},
    {"--screenshot", "s.png", "300"},
    {"--record", "r.gif", "100000"},
    {"--record", "r.webp", "300"},  // its encoder is slower than the frames
};

// The run of `o` into `path`, a plain name that needs no quoting (scripts nest it in quotes),
// of its own length or of `frames`.
std::string run(const Output& o, const std::string& path, const char* frames = nullptr) {
  return std::string("\"$SMEAR\" --headless --frames ") + (frames ? frames : o.frames) + " " +
         o.option + " " + path;
}

// Whether this process may make mount namespaces of its own (root, or a user namespace).
bool canMount() {
  return std::system("unshare -m true > /dev/null 2>&1") == 0;
}

// Tests that need what only root may do (a file system of their own, another user) run
// everywhere CI runs; a developer who is not root sees them skipped.
#define SKIP_UNLESS(condition, why)                                              \
  if (!(condition)) {                                                            \
    if (std::getenv("CI") != nullptr) FAIL() << why << ", and CI must run this"; \
    GTEST_SKIP() << why;                                                         \
  }

TEST(OutputFaults, AFileTooLargeIsAFailureThatNamesIt) {
  // SIGXFSZ would kill the program with no word, its temporary left behind.
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.option);
    TemporaryDirectory dir;
    const ShellResult r = shell(dir, "ulimit -f 1; " + run(o, o.file));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find(std::string("cannot write '") + o.file + "': File too large"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(namesIn(dir.file("")), Names{});
  }
}

TEST(OutputFaults, AFullDiskIsAFailureThatNamesIt) {
  SKIP_UNLESS(canMount(), "no mount namespace can be made here");
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.option);
    TemporaryDirectory dir;
    // A file system of its own, filled, in a mount namespace that goes with the script.
    const ShellResult r = shell(dir,
                                "mkdir disk && unshare -m bash -c 'mount -t tmpfs -o size=256k "
                                "smear-test disk && cd disk && { cat /dev/zero > fill; } "
                                "2>/dev/null; " +
                                    run(o, o.file) + "; echo $? > ../status; ls -A > ../left'");
    EXPECT_EQ(readFile(dir.file("status")), "3\n") << r.err;
    EXPECT_NE(r.err.find(std::string("cannot write '") + o.file + "': No space left on device"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(dir.file("left")), "fill\n");
  }
}

// As an unprivileged user, in a directory of the user's own, with a copy of the binary that the
// user may run wherever the build is.
std::string asAnotherUser() {
  return "chmod 0755 . && cp \"$SMEAR\" ./smear-copy && chown 65534:65534 . && "
         "export SMEAR=\"$PWD/smear-copy\" && setpriv --reuid=65534 --regid=65534 "
         "--clear-groups ";
}

TEST(OutputFaults, AFileTheUserMayNotWriteIsRefusedAtTheStart) {
  SKIP_UNLESS(geteuid() == 0, "only root can run the program as another user");
  const struct {
    const char* name;
    const char* setup;
    bool asRoot;
    const char* why;
  } cases[] = {
      {"write-protected", "echo old > p && chmod 0444 p && chown 65534 p", false,
       "Permission denied"},
      // The binary that runs the program, even for root.
      {"a program that runs", "cp \"$SMEAR\" p && chmod 0755 p && export SMEAR=\"$PWD/p\"", true,
       "Text file busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    const std::string prefix = c.asRoot ? "" : asAnotherUser();
    const ShellResult r = shell(dir, std::string(c.setup) + " && cp p p.before && " + prefix +
                                         "\"$SMEAR\" --headless --trace t.tsv --screenshot p");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find(std::string("cannot write 'p': ") + c.why), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.file("p")), readFile(dir.file("p.before")));
    EXPECT_FALSE(fs::exists(dir.file("t.tsv")));  // not a frame drawn
  }
}

TEST(OutputFaults, AnExistingFileKeepsItsModeItsOwnerAndItsLinks) {
  SKIP_UNLESS(geteuid() == 0, "only root can give a file to another user");
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.option);
    TemporaryDirectory dir;
    const std::string file = o.file;
    // Of the same kind, by its name: "linked.gif", ...
    const std::string linkedName = "linked" + file.substr(file.find('.'));
    const ShellResult r = shell(dir, "echo old > " + file + " && chown 65534:65534 " + file +
                                         " && chmod 0640 " + file + " && echo old > " + linkedName +
                                         " && ln " + linkedName + " other && umask 077 && " +
                                         run(o, file, "40") + " && " + run(o, linkedName, "40"));
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(stat(dir.file(file).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_TRUE(whole(dir.file(file)));
    // Both names of the linked file show the new content: it is still one file.
    struct stat linked {
    }, other{};
    ASSERT_EQ(stat(dir.file(linkedName).c_str(), &linked), 0);
    ASSERT_EQ(stat(dir.file("other").c_str(), &other), 0);
    EXPECT_EQ(linked.st_ino, other.st_ino);
    EXPECT_EQ(linked.st_nlink, 2u);
    EXPECT_TRUE(readFile(dir.file("other")) == readFile(dir.file(file)));
    Names expected = {linkedName, "other", file};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.file("")), expected);
  }
}

TEST(OutputFaults, NamesOfAnyLegalLengthWork) {
  for (const std::size_t length : {254u, 255u}) {
    for (const Output& o : kOutputs) {
      SCOPED_TRACE(std::string(o.option) + " " + std::to_string(length));
      TemporaryDirectory dir;
      const std::string suffix = std::string(o.file).substr(1);
      const std::string name = std::string(length - suffix.size(), 'n') + suffix;
      ASSERT_EQ(name.size(), length);
      const ShellResult r = shell(dir, run(o, name, "40"));
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(whole(dir.file(name)));
      EXPECT_EQ(namesIn(dir.file("")), Names{name});
    }
  }
}

// Where the file system has no temporary without a name (FUSE, here bindfs), a named one: whole
// files all the same, long names too, and nothing left after a signal.
TEST(OutputFaults, ANamedTemporaryWhereTheFileSystemHasNone) {
  SKIP_UNLESS(
      canMount() && std::system("command -v bindfs > /dev/null") == 0 && fs::exists("/dev/fuse"),
      "no bindfs, /dev/fuse or mount namespace here");
  TemporaryDirectory dir;
  const std::string longName = std::string(251, 'n') + ".gif";
  const ShellResult r = shell(
      dir,
      "mkdir real view && unshare -m bash -c 'bindfs real view && cd view && "
      "python3 -c \"import os; os.open(\\\".\\\", os.O_TMPFILE | os.O_WRONLY)\" 2> /dev/null "
      "&& echo unnamed > ../note; "
      "\"$SMEAR\" --headless --frames 60 --trace t.tsv --record " +
          longName +
          " && mkfifo f && { \"$SMEAR\" --headless --trace gone.tsv --record f & pid=$!; }; "
          "until grep -q wait_for_partner /proc/$pid/wchan 2> /dev/null; do sleep 0.01; done; "
          "kill -TERM $pid; wait $pid; echo $? > ../status; rm f; cd / && fusermount -u "
          "\"$OLDPWD\"'");
  ASSERT_FALSE(fs::exists(dir.file("note"))) << "this bindfs gives unnamed temporaries";
  EXPECT_EQ(readFile(dir.file("status")), "143\n") << r.err;
  EXPECT_TRUE(whole(dir.file("real/t.tsv")));
  EXPECT_TRUE(whole(dir.file("real/" + longName)));
  EXPECT_EQ(namesIn(dir.file("real")), (Names{longName, "t.tsv"}));
}

TEST(OutputFaults, AFileOfTheKernelsIsWrittenAsItStands) {
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"/proc/self/comm", 0},  // the program's own name, which it may write
      {"/proc/version", 3},    // which nobody may
  };
  for (const auto& c : cases) {
    TemporaryDirectory dir;
    const ShellResult r =
        shell(dir, std::string("\"$SMEAR\" --headless --frames 3 --trace ") + c.path);
    EXPECT_EQ(r.status, c.status) << c.path << ": " << r.err;
    if (c.status != 0) {
      EXPECT_NE(r.err.find(std::string("cannot write '") + c.path + "'"), std::string::npos);
      EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(namesIn(dir.file("")), Names{});
  }
}

// No key ends these runs: only the reader's going can, at once and quietly, as SIGPIPE ends a
// program in a pipeline (a shell shows 141).
TEST(OutputFaults, AReaderThatHasGoneEndsTheRunAsSigpipeWould) {
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"trace, standard output", "\"$SMEAR\" --headless --trace - 2> err | head -1 > /dev/null"},
      {"recording, standard output",
       "\"$SMEAR\" --headless --record - 2> err | head -c 100 > /dev/null"},
      {"trace, FIFO",
       "mkfifo f && { head -1 f > /dev/null & } && \"$SMEAR\" --headless --trace f 2> err"},
      {"recording, FIFO",
       "mkfifo f && { head -c 100 f > /dev/null & } && \"$SMEAR\" --headless --record f 2> err"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    const ShellResult r = shell(dir, std::string(c.script) + "; echo ${PIPESTATUS[0]} > status");
    EXPECT_EQ(readFile(dir.file("status")), "141\n") << r.err;
    EXPECT_EQ(readFile(dir.file("err")), "");
  }
  // The screenshot, and the program's own standard output: their first write finds the reader
  // gone.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--headless", "--frames", "3", "--screenshot", "-"},
        std::vector<std::string>{"--headless", "--stdout", "stream"}}) {
    const auto r = testing_support::runSmearIntoPipeWithoutReader(arguments, {"NO87=hello"});
    EXPECT_EQ(r.signal, SIGPIPE) << arguments.back() << ": " << r.status << " " << r.err;
    EXPECT_EQ(r.err, "");
  }
}

// A reader that holds its end open and takes nothing: the writer blocks once the pipe is full,
// and a termination request still ends the run, by its signal; what was written stays written.
TEST(OutputFaults, AReaderThatTakesNothingHoldsNoTerminationUp) {
  const struct {
    const char* arguments;
    const char* begins;  // what the reader then finds
  } cases[] = {
      {"--record f", "GIF89a"},
      {"--record - > f", "GIF89a"},
      {"--trace f --screenshot s.png", "1\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    TemporaryDirectory dir;
    // The reader waits for a word on `go` before it reads anything.
    const ShellResult r =
        shell(dir, std::string("mkfifo f go && { (read -r word < go; cat > got) < f & } && "
                               "{ \"$SMEAR\" --headless ") +
                       c.arguments +
                       " 2> err & pid=$!; } && "
                       "until cat /proc/$pid/task/*/wchan 2> /dev/null | grep -q pipe_write; do "
                       "sleep 0.01; done; kill -TERM $pid; wait $pid; echo $? > status; echo > go; "
                       "wait");
    EXPECT_EQ(readFile(dir.file("status")), "143\n") << r.err;
    EXPECT_EQ(readFile(dir.file("err")), "");
    EXPECT_EQ(readFile(dir.file("got")).rfind(c.begins, 0), 0u);
  }
}

// A signal before the first frame, while the program waits for a FIFO's reader, after the other
// files were made: the files go with the program, whether it ends on the request or is killed.
TEST(OutputFaults, ASignalBeforeTheFirstFrameLeavesNothingBehind) {
  for (const auto& [signal, status] :
       {std::pair{"TERM", 143}, std::pair{"INT", 130}, std::pair{"KILL", 137}}) {
    SCOPED_TRACE(signal);
    TemporaryDirectory dir;
    const ShellResult r =
        shell(dir, std::string("mkfifo f && { \"$SMEAR\" --headless --trace t.tsv --screenshot "
                               "s.png --record f & pid=$!; } && "
                               "until grep -q wait_for_partner /proc/$pid/wchan 2> /dev/null; do "
                               "sleep 0.01; done; kill -") +
                       signal + " $pid; wait $pid; echo $? > status; rm f");
    EXPECT_EQ(readFile(dir.file("status")), std::to_string(status) + "\n") << r.err;
    EXPECT_EQ(namesIn(dir.file("")), Names{"status"});
  }
}

// A request that came before the program started (blocked by the parent, and so pending when
// the program begins): the run ends at its first poll, its files whole, and then by the signal.
TEST(OutputFaults, ARequestPendingAtTheStartEndsTheRunInOrder) {
  TemporaryDirectory dir;
  const pid_t pid = fork();
  if (pid == 0) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    raise(SIGTERM);
    const std::string trace = dir.file("t.tsv"), shot = dir.file("s.png");
    execl(SMEAR_BINARY, SMEAR_BINARY, "--headless", "--frames", "1000000", "--trace", trace.c_str(),
          "--screenshot", shot.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(raw)) << "exit status " << WEXITSTATUS(raw);
  EXPECT_EQ(WTERMSIG(raw), SIGTERM);
  EXPECT_TRUE(readIndexedPng(dir.file("s.png")).has_value());
  // The first poll follows the first frame.
  const std::string trace = readFile(dir.file("t.tsv"));
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1);
  EXPECT_EQ(namesIn(dir.file("")), (Names{"s.png", "t.tsv"}));
}

TEST(OutputFaults, NoThreadToBeHadIsTheSameRecording) {
  TemporaryDirectory dir;
  const ShellResult r = shell(dir, "\"$SMEAR\" --headless --frames 3000 --record threads.gif && " +
                                       shellQuote(WITHOUT_THREADS) +
                                       " \"$SMEAR\" --headless --frames 3000 --record alone.gif");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(readFile(dir.file("alone.gif")) == readFile(dir.file("threads.gif")));
  EXPECT_EQ(namesIn(dir.file("")), (Names{"alone.gif", "threads.gif"}));
}

#if !defined(__SANITIZE_ADDRESS__)
// A limit on address space (ulimit -v): the run goes on where memory is to be had, threads or
// none, and else ends with a message, status 3; never an abort, never a half file. (The address
// sanitizer's shadow memory needs more address space than any such limit leaves.)
TEST(OutputFaults, ALimitOnMemoryIsAMessageNeverAnAbort) {
  for (const int megabytes : {35, 50, 60, 400}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    TemporaryDirectory dir;
    const ShellResult r =
        shell(dir, "prlimit --as=" + std::to_string(megabytes * 1000 * 1000) +
                       " \"$SMEAR\" --headless --frames 30000 --record r.gif --trace t.tsv "
                       "--screenshot s.png");
    ASSERT_TRUE(r.status == 0 || r.status == 3) << r.status << " " << r.err;
    if (r.status == 3) {
      EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
    }
    // Room enough for the program, its threads and their images.
    if (megabytes == 400) {
      EXPECT_EQ(r.status, 0) << r.err;
    }
    for (const std::string& name : namesIn(dir.file(""))) {
      EXPECT_TRUE(whole(dir.file(name))) << name;
    }
  }
}
#endif

}  // namespace
