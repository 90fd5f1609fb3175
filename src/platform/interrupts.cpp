/*
 * Routes divide faults and termination requests through POSIX signal handlers. A divide fault runs
 * the registered handler at once, inside the signal; a termination signal only stores its number,
 * which polling code reads later. Each install saves the previous actions for its restore to put
 * back, so the two must be paired.
 */
#include "platform/interrupts.h"

#include <csignal>

namespace platform::interrupts {
namespace {

void (*divideErrorHandler)() = nullptr;
struct sigaction previousFpe {};
struct sigaction previousInt {};
struct sigaction previousTerm {};
struct sigaction previousHup {};
bool divideInstalled = false;
bool terminationInstalled = false;
// Written inside a signal handler and read by normal code, hence volatile sig_atomic_t. A later
// signal replaces an earlier number.
volatile std::sig_atomic_t pendingSignal = 0;

void onFpe(int, siginfo_t*, void*) {
  if (divideErrorHandler) divideErrorHandler();
  // A handler that returns would fault again: leave as the default would.
  signal(SIGFPE, SIG_DFL);
  raise(SIGFPE);
}

void onTermination(int signal) {
  pendingSignal = signal;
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

void installTerminationRequests() {
  pendingSignal = 0;
  struct sigaction action {};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
  // Started ignoring hang-ups (nohup): they stay ignored.
  sigaction(SIGHUP, nullptr, &previousHup);
  if (previousHup.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
  terminationInstalled = true;
}

void restoreTerminationRequests() {
  if (!terminationInstalled) return;
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  // The query at installation filled previousHup even if hang-ups stayed ignored, so this holds in
  // both cases.
  sigaction(SIGHUP, &previousHup, nullptr);
  terminationInstalled = false;
}

int pendingTerminationSignal() {
  return pendingSignal;
}

}  // namespace platform::interrupts
