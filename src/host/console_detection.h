#pragma once
#include "host/options.h"
#include "platform/dos.h"

namespace host {

// Whether a real descriptor counts as the console or as a redirected stream. A regular file, a
// pipe or a directory is a stream (reading a directory fails, and the run reports that it
// cannot read its input); a terminal, /dev/null, a socket or a closed descriptor is the
// console, so a program started from a desktop launcher still reads keys from its window.
platform::HandleKind detectHandleKind(int fd);

platform::HandleKind handleKindFor(HandleChoice choice, int fd);

}  // namespace host
