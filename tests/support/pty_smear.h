#pragma once
// Runs the real smear binary in a pseudo-terminal, as a shell with job control would: a
// session of its own with the terminal as its controlling terminal, the program in the
// foreground process group, a parent that stays (so that a stop is a stop). The test holds the
// terminal's other side: it reads everything the program sends, types keys, answers the
// terminal queries as a terminal would, and reads the terminal's modes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// How the test's terminal answers the queries.
enum class TerminalAnswer { Nothing, AsSixelTerminal, AsKittyTerminal };

struct PtySetup {
  int columns = 80, rows = 30;
  int pixelWidth = 0, pixelHeight = 0;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // NAME=value, added to the test's own
  TerminalAnswer answer = TerminalAnswer::Nothing;
  std::string errorFile;        // standard error to this file; empty: the terminal
  bool hangUpsIgnored = false;  // started as nohup starts a program
  // What the terminal says to the secondary device attributes (as xterm does by default).
  std::string secondaryAnswer = "\x1b[>41;379;0c";
  // Sent before the first answer to the device attributes (an answer of its own, say).
  std::string startUpAnswer;
};

class PtySmear {
 public:
  static constexpr auto kLongestWait = std::chrono::seconds(60);

  explicit PtySmear(const PtySetup& setup) : setup_(setup) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(setup.columns);
    size.ws_row = static_cast<unsigned short>(setup.rows);
    size.ws_xpixel = static_cast<unsigned short>(setup.pixelWidth);
    size.ws_ypixel = static_cast<unsigned short>(setup.pixelHeight);
    if (openpty(&master_, &terminal_, nullptr, nullptr, &size) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    tcgetattr(terminal_, &before_);
    int statuses[2];
    if (pipe2(statuses, O_CLOEXEC) != 0) return;

    // Everything the children need is made before they are.
    std::vector<std::string> arguments = setup.arguments;
    arguments.insert(arguments.begin(), SMEAR_BINARY);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = setup.environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = name == "NO87";
      for (const std::string& v : setup.environment) {
        if (v.substr(0, v.find('=')) == name) replaced = true;
      }
      if (!replaced) variables.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const int errors =
        setup.errorFile.empty()
            ? -1
            : ::open(setup.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    shell_ = fork();
    if (shell_ == 0) {
      // The shell: a session whose controlling terminal is the pty.
      setsid();
      ioctl(terminal_, TIOCSCTTY, 0);
      const pid_t program = fork();
      if (program == 0) {
        setpgid(0, 0);
        sigset_t ttou, previous;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, &previous);
        tcsetpgrp(terminal_, getpid());
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        dup2(terminal_, 0);
        dup2(terminal_, 1);
        dup2(errors >= 0 ? errors : terminal_, 2);
        if (setup.hangUpsIgnored) ::signal(SIGHUP, SIG_IGN);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
      }
      setpgid(program, program);
      ::write(statuses[1], &program, sizeof program);
      for (;;) {
        int status = 0;
        if (waitpid(program, &status, WUNTRACED | WCONTINUED) != program) _exit(1);
        ::write(statuses[1], &status, sizeof status);
        if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
      }
    }
    ::close(statuses[1]);
    if (errors >= 0) ::close(errors);
    statuses_ = statuses[0];
    if (shell_ < 0 || ::read(statuses_, &program_, sizeof program_) != sizeof program_) {
      program_ = -1;
    }
  }
  PtySmear(const PtySmear&) = delete;
  PtySmear& operator=(const PtySmear&) = delete;
  ~PtySmear() {
    if (program_ > 0 && !ended_) kill(program_, SIGKILL);
    if (shell_ > 0) waitpid(shell_, nullptr, 0);
    for (int fd : {master_, terminal_, statuses_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool started() const { return program_ > 0; }
  pid_t pid() const { return program_; }

  bool type(const std::string& bytes) const {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void signal(int number) const { kill(program_, number); }

  // A new size, as when the terminal's window is resized: the program is sent SIGWINCH.
  void resize(int columns, int rows, int pixelWidth, int pixelHeight) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(pixelWidth);
    size.ws_ypixel = static_cast<unsigned short>(pixelHeight);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // The terminal's modes now, and as they were before the program started.
  termios modes() const {
    termios now{};
    tcgetattr(terminal_, &now);
    return now;
  }
  const termios& modesBefore() const { return before_; }

  // Read what the program sends until `done` holds for it; false when it never does.
  bool readUntil(const std::function<bool(const std::string&)>& done) {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (!done(output)) {
      if (std::chrono::steady_clock::now() >= end || !readSome(100)) return done(output);
    }
    return true;
  }
  bool readUntilContains(const std::string& text, std::size_t from = 0) {
    return readUntil([&](const std::string& o) { return o.find(text, from) != std::string::npos; });
  }

  // The raw wait status once the program has ended (reading what it sends meanwhile), or -1.
  int waitForEnd() {
    return waitForStatus([](int s) { return WIFEXITED(s) || WIFSIGNALED(s); });
  }
  // Whether the program was stopped, and later whether it runs again.
  bool waitForStop() {
    return waitForStatus([](int s) { return WIFSTOPPED(s); }) != -1;
  }
  bool waitForContinue() {
    return waitForStatus([](int s) { return WIFCONTINUED(s); }) != -1;
  }

  std::string output;

 private:
  // One read of the terminal's side, up to `milliseconds` for it; false when it has closed.
  bool readSome(int milliseconds) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0) return true;
    char buffer[65536];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(n));
    answerQueries();
    return true;
  }

  // Every query is answered in the order it came, as a terminal answers it once it has read
  // what came before: the device attributes (after each picture too), and the kitty graphics
  // query when the terminal is kitty. A terminal that answers nothing answers none.
  void answerQueries() {
    if (setup_.answer == TerminalAnswer::Nothing) return;
    static const std::string queries[] = {"\x1b[c", "\x1b[>c", "\x1b_Gi=31,"};
    for (;;) {
      std::size_t first = std::string::npos, which = 0;
      for (std::size_t q = 0; q < std::size(queries); ++q) {
        const std::size_t at = output.find(queries[q], answeredUpTo_);
        if (at < first) {
          first = at;
          which = q;
        }
      }
      if (first == std::string::npos) return;
      answeredUpTo_ = first + queries[which].size();
      const bool kitty = setup_.answer == TerminalAnswer::AsKittyTerminal;
      if (which == 0) {
        type(setup_.startUpAnswer);
        setup_.startUpAnswer.clear();
        type(kitty ? "\x1b[?62;22c" : "\x1b[?62;4;22c");  // sixel graphics (4), or none
      } else if (which == 1) {
        type(setup_.secondaryAnswer);
      } else if (kitty) {
        type("\x1b_Gi=31;OK\x1b\\");
      }
    }
  }

  int waitForStatus(const std::function<bool(int)>& wanted) {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (std::chrono::steady_clock::now() < end) {
      pollfd fds[2] = {{statuses_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (::poll(fds, 2, 100) <= 0) continue;
      if (fds[1].revents != 0) readSome(0);
      if (fds[0].revents != 0) {
        int status = 0;
        if (::read(statuses_, &status, sizeof status) != sizeof status) return -1;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
          ended_ = true;
          // What it sent last is read before the end is told.
          while (readSome(50) && output.size() != lastSize_) lastSize_ = output.size();
        }
        if (wanted(status)) return status;
        if (ended_) return -1;
      }
    }
    return -1;
  }

  PtySetup setup_;
  int master_ = -1, terminal_ = -1, statuses_ = -1;
  pid_t shell_ = -1, program_ = -1;
  termios before_{};
  std::size_t answeredUpTo_ = 0;
  bool ended_ = false;
  std::size_t lastSize_ = 0;
};

// Whether two sets of terminal modes are the same in everything a program can change.
inline bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Whether the output leaves the alternate screen at its end, the cursor shown.
inline bool alternateScreenLeft(const std::string& output) {
  const std::size_t entered = output.rfind("\x1b[?1049h");
  const std::size_t left = output.rfind("\x1b[?1049l");
  return left != std::string::npos && (entered == std::string::npos || left > entered) &&
         output.rfind("\x1b[?25h") != std::string::npos &&
         output.rfind("\x1b[?25h") > output.rfind("\x1b[?25l");
}

// Whether the screen was cleared after the last of the picture and before the alternate screen
// was left: where there is no alternate screen (GNU screen with altscreen off), the picture
// goes with it.
inline bool clearedBeforeLeaving(const std::string& output) {
  const std::size_t left = output.rfind("\x1b[?1049l");
  if (left == std::string::npos) return false;
  const std::size_t cleared = output.rfind("\x1b[2J", left);
  if (cleared == std::string::npos) return false;
  // Between the two, nothing but control sequences (no character, no image).
  for (std::size_t i = cleared; i < left; ++i) {
    if (output[i] != '\x1b' || i + 1 >= left || output[i + 1] != '[') return false;
    i += 2;
    while (i < left && output[i] >= 0x20 && output[i] <= 0x3F) ++i;
  }
  return true;
}

}  // namespace testing_support
