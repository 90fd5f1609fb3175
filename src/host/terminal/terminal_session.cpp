#include "host/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/write_all.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define SMEAR_SANITIZER_DEATH_CALLBACK 1
#endif

namespace host {
namespace {

// Cancel whatever sequence or string a cut-short write left open (CAN, then ST), so that what
// follows is read as it is meant.
constexpr std::string_view kCancel = "\x18\x1b\\";
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l";
// The screen is cleared before the alternate screen is left: where there is none (GNU screen
// with altscreen off, some serial terminals) the picture does not stay behind.
constexpr std::string_view kLeave = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";

// Signals whose default action ends the process without the program's ending: the terminal is
// given back first, then the signal does what it would have done. Every real-time signal is
// one of them too (added where the handlers are installed: their numbers are known only at
// run time). SIGPIPE is ignored; SIGFPE is the divide error, which the program reports.
// SIGINT, SIGTERM and SIGHUP are among them until the program's own handlers take them over
// (it then gives everything back and ends by the signal), and again after.
constexpr int kFatalSignals[] = {
    SIGSEGV,   SIGBUS,  SIGILL,  SIGABRT, SIGSYS,  SIGTRAP, SIGQUIT, SIGALRM, SIGVTALRM,
    SIGPROF,   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGIO,   SIGINT,  SIGTERM, SIGHUP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kSessionSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kSignalNumbers = NSIG;

// Everything the signal handlers use, set up before they are installed and never resized
// while they are.
struct SignalSafeState {
  termios original{};
  termios raw{};
  volatile sig_atomic_t active = 0;  // a session holds the terminal's settings
  volatile sig_atomic_t taken = 0;   // the terminal is in our modes on the alternate screen
  volatile sig_atomic_t sizeChanged = 0;
  volatile sig_atomic_t resumed = 0;
  char leaving[512] = {};
  std::size_t leavingLength = 0;
  // By signal number: whether our handler of a fatal signal is in, and what it replaced.
  bool fatalHandled[kSignalNumbers] = {};
  struct sigaction previousFatal[kSignalNumbers] = {};
  struct sigaction previousSession[std::size(kSessionSignals)] = {};
};

SignalSafeState shared;

// Only async-signal-safe calls from here to the handlers' end. A terminal that has gone takes
// nothing more: there is nothing left to give back.
void writeAll(int fd, const char* bytes, std::size_t count) {
  host::writeAll(fd, bytes, count);
}

void writeAll(int fd, std::string_view bytes) {
  host::writeAll(fd, bytes.data(), bytes.size());
}

// Standard output's own descriptor blocks, whatever our own open of its terminal does.
void giveBackSafely() {
  if (shared.taken == 0) return;
  const int savedErrno = errno;
  writeAll(1, kCancel);
  writeAll(1, shared.leaving, shared.leavingLength);
  writeAll(1, kLeave);
  tcsetattr(0, TCSANOW, &shared.original);
  shared.taken = 0;
  errno = savedErrno;
}

// Taken again after a stop: the settings the shell left meanwhile are how the terminal is to
// be given back. Whichever of the stop's and the continue's handlers comes first takes it; the
// other only puts the modes and the screen right again.
void takeSafely() {
  const int savedErrno = errno;
  if (shared.taken == 0) {
    shared.taken = 1;
    termios now{};
    if (tcgetattr(0, &now) == 0) shared.original = now;
  }
  tcsetattr(0, TCSANOW, &shared.raw);
  writeAll(1, kEnter);
  errno = savedErrno;
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
  giveBackSafely();
  // Then what the signal would have done: the handler before ours, or the default.
  if (signal > 0 && signal < kSignalNumbers) {
    sigaction(signal, &shared.previousFatal[signal], nullptr);
  }
  const bool fault = (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL) &&
                     info != nullptr && info->si_code > 0;
  // A fault comes again when the instruction runs again; anything else is sent again, and
  // arrives when this handler returns.
  if (!fault) raise(signal);
}

void onStop(int) {
  giveBackSafely();
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &defaultAction, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT; an orphaned process group is not stopped
  sigaction(SIGTSTP, &ours, nullptr);
  if (shared.active != 0 && shared.taken == 0) {
    takeSafely();
    shared.resumed = 1;
  }
}

void onContinue(int) {
  if (shared.active == 0) return;
  // Resumed after SIGTSTP, or after SIGSTOP, which gave us no word: the shell has had the
  // terminal meanwhile.
  takeSafely();
  shared.resumed = 1;
}

void onWindowChange(int) {
  shared.sizeChanged = 1;
}

// Every signal that ends the process by default: the list, and the real-time signals.
template <typename Act>
void forEachFatalSignal(Act act) {
  for (const int signal : kFatalSignals) act(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && signal < kSignalNumbers; ++signal) {
    act(signal);
  }
}

void installHandlers() {
  forEachFatalSignal([](int signal) {
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(signal, nullptr, &shared.previousFatal[signal]);
    // A signal the process was started ignoring stays ignored, and one that already has a
    // handler no longer ends the process (a profiler's SIGPROF): it is left alone, but for
    // the faults, whose handler (a sanitizer's) reports and ends.
    const struct sigaction& previous = shared.previousFatal[signal];
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL ||
                       signal == SIGABRT || signal == SIGSYS || signal == SIGTRAP;
    shared.fatalHandled[signal] =
        (previous.sa_flags & SA_SIGINFO) != 0
            ? fault
            : previous.sa_handler == SIG_DFL || (fault && previous.sa_handler != SIG_IGN);
    if (!shared.fatalHandled[signal]) return;
    sigaction(signal, &action, nullptr);
  });
  void (*const handlers[])(int) = {onStop, onContinue, onWindowChange};
  for (std::size_t i = 0; i < std::size(kSessionSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = handlers[i];
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // While the terminal is given back or taken again, the other handlers wait.
    for (const int other : kSessionSignals) sigaddset(&action.sa_mask, other);
    sigaction(kSessionSignals[i], &action, &shared.previousSession[i]);
  }
}

void restoreHandlers() {
  for (std::size_t i = 0; i < std::size(kSessionSignals); ++i) {
    sigaction(kSessionSignals[i], &shared.previousSession[i], nullptr);
  }
  forEachFatalSignal([](int signal) {
    if (!shared.fatalHandled[signal]) return;
    sigaction(signal, &shared.previousFatal[signal], nullptr);
    shared.fatalHandled[signal] = false;
  });
}

// The handlers change the shared state: hold them off while the program's side does.
class SessionSignalsHeld {
 public:
  SessionSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kSessionSignals) sigaddset(&held, signal);
    forEachFatalSignal([&](int signal) { sigaddset(&held, signal); });
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SessionSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::take(std::string& problem) {
  if (shared.active != 0) {
    problem = "the terminal is already in use";
    return nullptr;
  }
  if (tcgetattr(0, &shared.original) != 0) {
    problem = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  termios raw = shared.original;
  // Every key as it comes, none shown, none taken by the terminal itself: Ctrl-C, Ctrl-Z,
  // Ctrl-S and Ctrl-Q are keys for the program. Output is left as it was.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  shared.raw = raw;
  shared.leavingLength = 0;

  std::unique_ptr<TerminalSession> session(new TerminalSession);
  // An open of our own, so that not waiting for the terminal does not change the descriptor
  // that the shell shares.
  const char* name = ttyname(1);
  session->output_ =
      name != nullptr ? ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (session->output_ < 0) session->output_ = 1;

  SessionSignalsHeld held;
  if (tcsetattr(0, TCSANOW, &shared.raw) != 0) {
    problem = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    if (session->output_ != 1) ::close(session->output_);
    session->given_ = true;
    return nullptr;
  }
  writeAll(1, kEnter);
  shared.taken = 1;
  shared.sizeChanged = 0;
  shared.resumed = 0;
  shared.active = 1;
  installHandlers();
#ifdef SMEAR_SANITIZER_DEATH_CALLBACK
  // A sanitizer's report ends the process without a signal.
  __sanitizer_set_death_callback(giveBackSafely);
#endif
  return session;
}

TerminalSession::~TerminalSession() {
  giveBack();
}

void TerminalSession::giveBack() {
  if (given_) return;
  given_ = true;
  {
    SessionSignalsHeld held;
    restoreHandlers();
#ifdef SMEAR_SANITIZER_DEATH_CALLBACK
    __sanitizer_set_death_callback(nullptr);
#endif
    // Typed ahead or answered late, it is not for the shell.
    tcflush(0, TCIFLUSH);
    giveBackSafely();
    shared.active = 0;
  }
  if (output_ != 1) ::close(output_);
  output_ = -1;
  queued_.clear();
  sent_ = 0;
}

void TerminalSession::leaveWith(std::string_view bytes) {
  SessionSignalsHeld held;
  bytes = bytes.substr(0, sizeof shared.leaving);
  std::memcpy(shared.leaving, bytes.data(), bytes.size());
  shared.leavingLength = bytes.size();
}

TerminalSize TerminalSession::currentSize() {
  winsize w{};
  if (ioctl(1, TIOCGWINSZ, &w) != 0) return {};
  return TerminalSize{w.ws_col, w.ws_row, w.ws_xpixel, w.ws_ypixel};
}

void TerminalSession::send(std::string_view bytes) {
  if (given_) return;
  if (sent_ > 0 && sent_ == queued_.size()) {
    queued_.clear();
    sent_ = 0;
  }
  queued_.append(bytes);
}

bool TerminalSession::flush() {
  while (!given_ && sent_ < queued_.size()) {
    const ssize_t n = ::write(output_, queued_.data() + sent_, queued_.size() - sent_);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return false;
    } else {
      sent_ = queued_.size();  // the terminal has gone: what it would have shown is lost
    }
  }
  queued_.clear();
  sent_ = 0;
  return true;
}

int TerminalSession::outputDescriptor() const {
  return given_ ? -1 : output_;
}

void TerminalSession::drain(int milliseconds) {
  while (!flush() && milliseconds > 0) {
    pollfd room{output_, POLLOUT, 0};
    const int slice = milliseconds < 10 ? milliseconds : 10;
    ::poll(&room, 1, slice);
    milliseconds -= slice;
  }
}

std::optional<std::string> TerminalSession::read() {
  std::string bytes;
  for (;;) {
    pollfd input{0, POLLIN, 0};
    if (::poll(&input, 1, 0) <= 0) return bytes;
    char buffer[4096];
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buffer) return bytes;
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      return bytes;
    } else {
      if (!bytes.empty()) return bytes;
      return std::nullopt;  // hung up, or unreadable: nothing will come
    }
  }
}

bool TerminalSession::takeSizeChange() {
  if (shared.sizeChanged == 0) return false;
  shared.sizeChanged = 0;
  return true;
}

bool TerminalSession::takeResumption() {
  if (shared.resumed == 0) return false;
  shared.resumed = 0;
  return true;
}

}  // namespace host
