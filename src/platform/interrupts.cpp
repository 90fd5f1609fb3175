#include "platform/interrupts.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace platform::interrupts {
namespace {

// The standard signals whose default action ends the process, less the faults, SIGKILL and
// SIGXFSZ; then the real-time signals, whose default ends it too.
constexpr int kStandardRequests[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,   SIGTERM,
    SIGUSR1,   SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int kMostRequests = 72;

struct Requests {
  int signals[kMostRequests] = {};
  int count = 0;
  Requests() {
    for (const int signal : kStandardRequests) signals[count++] = signal;
#if defined(SIGRTMIN) && !defined(__EMSCRIPTEN__)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && count < kMostRequests; ++signal) {
      signals[count++] = signal;
    }
#endif
  }
};

const Requests& requests() {
  static const Requests list;
  return list;
}

void (*divideErrorHandler)() = nullptr;
struct sigaction previousFpe {};
bool divideInstalled = false;

struct sigaction previousRequest[kMostRequests] = {};
bool requestInstalled[kMostRequests] = {};
bool terminationInstalled = false;
std::atomic<int> pendingSignal{0};
std::atomic<void (*)(int)> requestHook{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);

void onFpe(int, siginfo_t*, void*) {
  if (divideErrorHandler) divideErrorHandler();
  // A handler that returns would fault again: leave as the default would.
  signal(SIGFPE, SIG_DFL);
  raise(SIGFPE);
}

void onTermination(int signal, siginfo_t* info, void*) {
  // The kernel's own SIGPIPE comes from a write of this process, as if sent by it.
  if (signal == SIGPIPE && info != nullptr && info->si_code == SI_USER &&
      info->si_pid == getpid()) {
    return;
  }
  noteTerminationRequest(signal);
}

}  // namespace

void installDivideErrorHandler(void (*handler)()) {
  // Set before the action is installed, so a fault straight afterwards already finds it.
  divideErrorHandler = handler;
  struct sigaction action {};
  action.sa_sigaction = onFpe;
  // SA_NODEFER keeps SIGFPE unblocked inside onFpe, so its final raise takes effect at once.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, &previousFpe);
  divideInstalled = true;
}

void restoreDivideErrorHandler() {
  if (!divideInstalled) return;
  sigaction(SIGFPE, &previousFpe, nullptr);
  divideInstalled = false;
  divideErrorHandler = nullptr;
}

std::span<const int> terminationSignals() {
  const Requests& list = requests();
  return {list.signals, static_cast<std::size_t>(list.count)};
}

void installTerminationRequests() {
  struct sigaction action {};
  action.sa_sigaction = onTermination;
  // No SA_RESTART: a blocking call that the request cuts short returns, and its caller looks.
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  const std::span<const int> signals = terminationSignals();
  for (std::size_t i = 0; i < signals.size(); ++i) {
    sigaction(signals[i], nullptr, &previousRequest[i]);
    // Started ignoring hang-ups (nohup): they stay ignored. A shell ignores SIGINT and SIGQUIT
    // for the commands it starts in the background: a kill from a script still ends them.
    requestInstalled[i] = signals[i] != SIGHUP || previousRequest[i].sa_handler != SIG_IGN;
    if (!requestInstalled[i]) continue;
    sigaction(signals[i], &action, nullptr);
    sigaddset(&unblocked, signals[i]);
  }
  // A parent's blocked signals are handed down with the process: a request held back that way
  // would never come.
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  terminationInstalled = true;
}

void restoreTerminationRequests() {
  if (!terminationInstalled) return;
  const std::span<const int> signals = terminationSignals();
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (requestInstalled[i]) sigaction(signals[i], &previousRequest[i], nullptr);
  }
  terminationInstalled = false;
}

int pendingTerminationSignal() {
  return pendingSignal.load(std::memory_order_acquire);
}

void noteTerminationRequest(int signal) {
  int none = 0;
  if (!pendingSignal.compare_exchange_strong(none, signal, std::memory_order_acq_rel)) return;
  if (void (*const hook)(int) = requestHook.load(std::memory_order_acquire)) hook(signal);
}

void forgetTerminationRequest() {
  pendingSignal.store(0, std::memory_order_release);
}

void setRequestHook(void (*hook)(int signal)) {
  requestHook.store(hook, std::memory_order_release);
}

}  // namespace platform::interrupts
