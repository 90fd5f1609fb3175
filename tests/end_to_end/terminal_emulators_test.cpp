// The terminal host in real terminals: xterm under the test display (a sixel run leaves
// xterm's sixel images behind; a symbols run after it must still take a typed key at once),
// and tmux (no query may become the pane's title, and nothing of the picture may stay on the
// screen, with the alternate screen or without it). These tools are installed for the tests
// (scripts/install-dependencies.sh --tests): without them the tests skip, but not under CI.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "display_lock.h"
#include "run_binary.h"

namespace {

using testing_support::readFile;
using testing_support::shellQuote;
using testing_support::TemporaryDirectory;

bool haveCommand(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

bool underCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// The output of a shell command, bounded in time.
std::string output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(("timeout -s KILL 60 " + command + " 2> /dev/null").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
  }
  return text;
}

bool run(const std::string& command) {
  return std::system(("timeout -s KILL 60 " + command + " > /dev/null 2>&1").c_str()) == 0;
}

// Wait, polling what the program leaves, until `done` holds; false after a minute.
template <typename Done>
bool eventually(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The bytes a process has written so far.
long long written(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "wchar:") return value;
  }
  return -1;
}

void writeScript(const std::string& path, const std::string& text) {
  std::ofstream(path) << "#!/bin/sh\n" << text;
  chmod(path.c_str(), 0755);
}

TEST(TerminalEmulators, InXtermASymbolsRunAfterASixelRunEndsAtOnceOnATypedKey) {
  const char* display = std::getenv("DISPLAY");
  const bool ready =
      display != nullptr && *display != 0 && haveCommand("xterm") && haveCommand("xdotool");
  if (!ready) {
    if (underCi()) FAIL() << "xterm, xdotool and a display are installed for the tests";
    GTEST_SKIP() << "needs xterm, xdotool and DISPLAY";
  }
  testing_support::DisplayLock lock(display);
  TemporaryDirectory dir;
  const std::string smear = shellQuote(SMEAR_BINARY);
  // The sixel run fills xterm's sixteen kept images; the symbols run writes its pid (its
  // shell's, which it replaces) and its status once a key ended it.
  writeScript(dir.file("run"), smear + " --terminal=sixel --keys 4000:x 2>/dev/null\n" +
                                   "echo $? > " + shellQuote(dir.file("sixel")) + "\n" +
                                   "sh -c 'echo $$ > " + dir.file("pid") + "; exec " + smear +
                                   " --terminal=symbols' 2> " + shellQuote(dir.file("err")) + "\n" +
                                   "echo $? > " + shellQuote(dir.file("status")) + "\n");
  const pid_t xterm = fork();
  if (xterm == 0) {
    execlp("xterm", "xterm", "-ti", "vt340", "-geometry", "100x40", "-fa", "DejaVu Sans Mono",
           "-fs", "12", "-xrm", "XTerm*allowSendEvents: true", "-e", dir.file("run").c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(xterm, 0);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{xterm};
  // Once the symbols run has drawn for a while (a whole picture and many changes), a key.
  pid_t symbols = 0;
  ASSERT_TRUE(eventually([&] {
    std::istringstream(readFile(dir.file("pid"))) >> symbols;
    return symbols > 0 && written(symbols) > 200000;
  })) << "the symbols run did not draw: "
      << readFile(dir.file("err"));
  EXPECT_EQ(readFile(dir.file("sixel")), "0\n");
  const std::string window =
      output("xdotool search --sync --onlyvisible --pid " + std::to_string(xterm) + " | head -n 1");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run("xdotool windowfocus --sync " + window));
  ASSERT_TRUE(run("xdotool key --clearmodifiers q"));
  // At once: the key reaches the program while xterm draws what it sends. With xterm walking
  // the sixel run's images for every cell it writes, it took more than a minute.
  const auto typed = std::chrono::steady_clock::now();
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < typed + std::chrono::seconds(15)) {
    ended = !readFile(dir.file("status")).empty();
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(ended) << "the key did not end the symbols run";
  EXPECT_EQ(readFile(dir.file("status")), "0\n") << readFile(dir.file("err"));
}

TEST(TerminalEmulators, InTmuxThePaneTitleIsUntouchedAndNothingStays) {
  if (!haveCommand("tmux")) {
    if (underCi()) FAIL() << "tmux is installed for the tests";
    GTEST_SKIP() << "needs tmux";
  }
  const struct {
    const char* name;
    const char* environment;  // how the program is started in the pane
    bool alternateScreen;
  } cases[] = {
      {"as tmux starts it", "", true},
      // As over SSH: neither TMUX nor a TERM of tmux's; its answer to the secondary device
      // attributes names it.
      {"unnamed", "env -u TMUX TERM=xterm-256color ", true},
      // Without tmux's alternate screen the picture would stay after the end.
      {"no alternate screen", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    const std::string tmux = "tmux -S " + shellQuote(dir.file("socket")) + " -f /dev/null";
    writeScript(dir.file("run"),
                tmux + " wait-for go\n" + c.environment + shellQuote(SMEAR_BINARY) +
                    " --terminal --keys 3000:x 2>/dev/null\n" + "echo status=$?\n" + tmux +
                    " wait-for -S done\n" + "exec sleep 600\n");
    ASSERT_TRUE(run(tmux + " new-session -d -x 100 -y 40 " + shellQuote(dir.file("run"))));
    struct Server {
      std::string tmux;
      ~Server() { run(tmux + " kill-server"); }
    } server{tmux};
    if (!c.alternateScreen) {
      ASSERT_TRUE(run(tmux + " set-option -g alternate-screen off"));
    }
    const std::string title = output(tmux + " display-message -p '#{pane_title}'");
    ASSERT_TRUE(run(tmux + " wait-for -S go"));
    ASSERT_TRUE(run(tmux + " wait-for done"));
    EXPECT_EQ(output(tmux + " display-message -p '#{pane_title}'"), title);
    const std::string screen = output(tmux + " capture-pane -p");
    EXPECT_NE(screen.find("status=0"), std::string::npos) << screen;
    // Every character left on the screen is the shell's: no block of the picture, no query.
    for (const char* trace : {"\u2580", "\u2584", "\u2588", "\u258c", "\u2590", "Gi=31"}) {
      EXPECT_EQ(screen.find(trace), std::string::npos) << trace << " in\n" << screen;
    }
  }
}

}  // namespace
