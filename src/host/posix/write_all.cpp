#include "host/posix/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "platform/interrupts.h"

namespace host {
namespace {

// 0 when every byte went out, else the errno of the failure; a write cut short by a signal is
// taken up again, unless `giveUpOnRequest` and a termination request is pending (EINTR).
int writeEvery(int fd, const void* bytes, std::size_t count, bool giveUpOnRequest) {
  const auto* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(fd, next, count);
    if (n > 0) {
      next += n;
      count -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (giveUpOnRequest && platform::interrupts::pendingTerminationSignal() != 0) return EINTR;
    } else {
      return n == 0 ? EIO : errno;
    }
  }
  return 0;
}

}  // namespace

bool writeAll(int fd, const void* bytes, std::size_t count) {
  const int error = writeEvery(fd, bytes, count, false);
  if (error != 0) errno = error;
  return error == 0;
}

int writeOutput(int fd, const void* bytes, std::size_t count) {
  return writeEvery(fd, bytes, count, true);
}

}  // namespace host
