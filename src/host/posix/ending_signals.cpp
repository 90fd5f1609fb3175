#include "host/posix/ending_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>

#include "platform/interrupts.h"

namespace host {
namespace {

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
// Each output has at most one named temporary.
constexpr int kMostTemporaries = 8;
constexpr int kMostSteps = 4;
// The deadline's own signal, one whose default is to do nothing: a stray one changes nothing.
constexpr int kDeadlineSignal = SIGURG;

struct Temporary {
  std::atomic<int> directory{-1};
  char name[256] = {};
};

Temporary temporaries[kMostTemporaries];
std::atomic<void (*)()> steps[kMostSteps] = {};
struct sigaction previousFault[std::size(kFaults)] = {};
timer_t deadline{};
std::atomic<bool> deadlineMade{false};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

void giveBackNow() {
  const int savedErrno = errno;
  for (auto& step : steps) {
    if (void (*const run)() = step.load(std::memory_order_acquire)) run();
  }
  for (Temporary& t : temporaries) {
    const int directory = t.directory.load(std::memory_order_acquire);
    if (directory >= 0) unlinkat(directory, t.name, 0);
  }
  errno = savedErrno;
}

std::size_t faultIndex(int signal) {
  for (std::size_t i = 0; i < std::size(kFaults); ++i) {
    if (kFaults[i] == signal) return i;
  }
  return 0;
}

void onFault(int signal, siginfo_t* info, void*) {
  giveBackNow();
  // Then what the signal would have done: the handler before ours (a sanitizer's report), or
  // the default.
  sigaction(signal, &previousFault[faultIndex(signal)], nullptr);
  // A fault comes again when the instruction runs again; anything else is sent again, and
  // arrives when this handler returns.
  const bool fault = (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL) &&
                     info != nullptr && info->si_code > 0;
  if (!fault) raise(signal);
}

void onDeadline(int, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != SI_TIMER) return;
  const int signal = platform::interrupts::pendingTerminationSignal();
  if (signal != 0) endBySignal(signal);
}

// The first request starts the deadline (timer_settime is async-signal-safe).
void armDeadline(int) {
  if (!deadlineMade.load(std::memory_order_acquire)) return;
  itimerspec when{};
  when.it_value.tv_sec = kEndingDeadlineMilliseconds / 1000;
  when.it_value.tv_nsec = static_cast<long>(kEndingDeadlineMilliseconds % 1000) * 1'000'000;
  timer_settime(deadline, 0, &when, nullptr);
}

void install(int signal, void (*handler)(int, siginfo_t*, void*), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, previous);
}

}  // namespace

void takeEndingSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);

  for (std::size_t i = 0; i < std::size(kFaults); ++i) {
    install(kFaults[i], onFault, &previousFault[i]);
  }

  install(kDeadlineSignal, onDeadline, nullptr);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = kDeadlineSignal;
  // Without a timer (none to be had) the program still ends in order; only a reader that
  // takes nothing can then hold it.
  if (timer_create(CLOCK_MONOTONIC, &event, &deadline) == 0) {
    deadlineMade.store(true, std::memory_order_release);
  }
  sigset_t deadlineSignal;
  sigemptyset(&deadlineSignal);
  sigaddset(&deadlineSignal, kDeadlineSignal);
  sigprocmask(SIG_UNBLOCK, &deadlineSignal, nullptr);

  platform::interrupts::setRequestHook(armDeadline);
  platform::interrupts::installTerminationRequests();
  // A request that came before this (held back by a parent, and so handed down pending)
  // arrives with the handlers installed: its deadline starts now.
  if (const int signal = platform::interrupts::pendingTerminationSignal()) armDeadline(signal);
}

void giveBackInHaste(void (*step)()) {
  for (auto& slot : steps) {
    void (*none)() = nullptr;
    if (slot.compare_exchange_strong(none, step, std::memory_order_acq_rel)) return;
  }
}

void noLongerInHaste(void (*step)()) {
  for (auto& slot : steps) {
    void (*expected)() = step;
    slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }
}

int rememberTemporary(int directory, const char* name) {
  if (directory < 0 || std::strlen(name) >= sizeof temporaries[0].name) return -1;
  for (int i = 0; i < kMostTemporaries; ++i) {
    Temporary& t = temporaries[i];
    if (t.directory.load(std::memory_order_acquire) >= 0) continue;
    std::strcpy(t.name, name);
    t.directory.store(directory, std::memory_order_release);
    return i;
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot >= 0 && slot < kMostTemporaries) {
    temporaries[slot].directory.store(-1, std::memory_order_release);
  }
}

void endBySignal(int signal) {
  giveBackNow();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Every request's default ends the process; should it not have, end as a shell shows it.
  _exit(128 + signal);
}

int endOfRun(int status) {
  if (const int signal = platform::interrupts::pendingTerminationSignal()) endBySignal(signal);
  return status;
}

}  // namespace host
