#include "host/posix/signal_wait.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "platform/interrupts.h"

namespace host {

WaitOutcome waitForInput(pollfd* fds, int count, std::optional<std::chrono::nanoseconds> timeout) {
  sigset_t requests, previous;
  sigemptyset(&requests);
  for (const int signal : platform::interrupts::terminationSignals()) sigaddset(&requests, signal);
  sigprocmask(SIG_BLOCK, &requests, &previous);
  if (platform::interrupts::pendingTerminationSignal() != 0) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return WaitOutcome::Interrupted;
  }
  timespec limit{};
  if (timeout) {
    const auto wait = std::max(*timeout, std::chrono::nanoseconds(0));
    limit.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
  }
  // The requests are let in only for the wait itself, which they then cut short.
  const int ready = ppoll(fds, static_cast<nfds_t>(count), timeout ? &limit : nullptr, &previous);
  const int error = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (platform::interrupts::pendingTerminationSignal() != 0) return WaitOutcome::Interrupted;
  // A wait that cannot be made at all: the read that follows tells what is wrong.
  if (ready > 0 || (ready < 0 && error != EINTR)) return WaitOutcome::Ready;
  return WaitOutcome::Nothing;
}

}  // namespace host
