#pragma once
#include <cstddef>

namespace host {

// Write all `count` bytes to `fd`, going on after a signal cuts a write short. False when the
// descriptor takes no more (a closed pipe, a full disk, a terminal gone); errno then says why.
// Async-signal-safe: the signal handlers give the terminal back with it.
bool writeAll(int fd, const void* bytes, std::size_t count);

// The same for an output of the run, which gives up once a termination request is pending and
// a signal has cut a write short: a reader that takes nothing must not hold the ending up.
// 0 when everything was written, else the errno of the failure (EINTR: given up so).
int writeOutput(int fd, const void* bytes, std::size_t count);

}  // namespace host
