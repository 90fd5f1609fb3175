#include "host/posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {
namespace {

bool closedAtStart[3] = {false, false, false};

}  // namespace

void holdClosedStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    // The lower ones are open by now, so this takes `fd` itself.
    const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      ::close(held);
    }
  }
}

bool standardDescriptorWasClosed(int fd) {
  return fd >= 0 && fd < 3 && closedAtStart[fd];
}

}  // namespace host
