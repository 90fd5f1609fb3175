#pragma once
// One window test at a time on a display: keyboard focus belongs to the whole display, and the
// release and sanitizer suites run side by side.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace testing_support {

// The lock is a name in the abstract socket namespace: it is no file, so nothing is left
// behind, and the system frees it when its holder lets go or dies.
class DisplayLock {
 public:
  explicit DisplayLock(const std::string& display) {
    while (!take(display)) waitForRelease(display);
  }
  ~DisplayLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

  // The lock if no one holds it, else null.
  static std::unique_ptr<DisplayLock> tryTake(const std::string& display) {
    std::unique_ptr<DisplayLock> lock(new DisplayLock);
    if (!lock->take(display)) return nullptr;
    return lock;
  }

 private:
  DisplayLock() = default;

  static socklen_t addressOf(const std::string& display, sockaddr_un& address) {
    const std::string name = "smear-window-tests " + display;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);  // sun_path[0] 0: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  }

  bool take(const std::string& display) {
    sockaddr_un address;
    const socklen_t length = addressOf(display, address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // no lock to be had: run unguarded rather than never
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 64) != 0) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    return true;
  }

  // A connection waits unaccepted until the holder closes the lock, which ends it.
  static void waitForRelease(const std::string& display) {
    sockaddr_un address;
    const socklen_t length = addressOf(display, address);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
      char byte;
      while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
      }
    }
    ::close(fd);
  }

  int fd_ = -1;
};

}  // namespace testing_support
