#include "host/posix/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "platform/interrupts.h"

namespace host {

bool writeAll(int fd, const void* bytes, std::size_t count) {
  const auto* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(fd, next, count);
    if (n > 0) {
      next += n;
      count -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

int writeOutput(int fd, const void* bytes, std::size_t count) {
  const auto* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(fd, next, count);
    if (n > 0) {
      next += n;
      count -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (platform::interrupts::pendingTerminationSignal() != 0) return EINTR;
    } else {
      return n == 0 ? EIO : errno;
    }
  }
  return 0;
}

}  // namespace host
