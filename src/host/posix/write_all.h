#pragma once
#include <cstddef>

namespace host {

// Write all `count` bytes to `fd`, going on after a signal cuts a write short. False when the
// descriptor takes no more (a closed pipe, a full disk, a terminal gone); errno then says why.
// Async-signal-safe: the signal handlers give the terminal back with it.
bool writeAll(int fd, const void* bytes, std::size_t count);

}  // namespace host
