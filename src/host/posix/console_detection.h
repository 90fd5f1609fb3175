#pragma once
#include "platform/dos.h"

namespace host {

// What the command line says a standard descriptor is: the console, the real stream, or what
// detectHandleKind finds.
enum class HandleChoice { Auto, Console, Stream };

// Whether a real descriptor counts as the console or as a redirected stream. A regular file, a
// pipe, a directory or a device other than a terminal and /dev/null is a stream (reading a
// directory fails, and the run reports that it cannot read its input); a terminal, /dev/null,
// a socket or a closed descriptor is the console, so a program started from a desktop launcher
// still reads keys from its window.
platform::HandleKind detectHandleKind(int fd);

platform::HandleKind handleKindFor(HandleChoice choice, int fd);

}  // namespace host
