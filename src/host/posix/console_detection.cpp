#include "host/posix/console_detection.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "host/posix/standard_descriptors.h"

namespace host {

platform::HandleKind detectHandleKind(int fd) {
  if (standardDescriptorWasClosed(fd)) return platform::HandleKind::Console;
  struct stat info {};
  if (fstat(fd, &info) != 0) return platform::HandleKind::Console;
  if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISDIR(info.st_mode)) {
    return platform::HandleKind::Stream;
  }
  // Of the devices, a terminal and /dev/null stand for no redirection at all; any other gives
  // or takes bytes as a file does, some without end (/dev/zero, /dev/urandom).
  if (S_ISCHR(info.st_mode) && isatty(fd) != 1 && info.st_rdev != makedev(1, 3)) {
    return platform::HandleKind::Stream;
  }
  return platform::HandleKind::Console;
}

platform::HandleKind handleKindFor(HandleChoice choice, int fd) {
  switch (choice) {
    case HandleChoice::Console:
      return platform::HandleKind::Console;
    case HandleChoice::Stream:
      return platform::HandleKind::Stream;
    case HandleChoice::Auto:
      break;
  }
  return detectHandleKind(fd);
}

}  // namespace host
