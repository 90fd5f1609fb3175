#pragma once
#include <poll.h>

#include <chrono>
#include <optional>

namespace host {

enum class WaitOutcome {
  Ready,        // a descriptor has something to read (or its end)
  Interrupted,  // a termination request (SIGINT, SIGTERM, SIGHUP, ...) is pending
  Nothing,      // the time passed, or another signal came: look again
};

// Wait until one of `fds` can be read, a termination request arrives or `timeout` passes (no
// timeout: for as long as it takes). A request that arrives just before the wait ends it as
// well as one during it: the requests are held back until the wait begins.
WaitOutcome waitForInput(pollfd* fds, int count,
                         std::optional<std::chrono::nanoseconds> timeout = std::nullopt);

}  // namespace host
