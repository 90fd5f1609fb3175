#pragma once

namespace host {

// A shell may start the program with standard input, output or error closed (<&-, >&-, 2>&-).
// The next file opened would then take that number and be read or written as the stream it
// stands for. Called first thing in main: each closed one is held by /dev/null from then on,
// and is remembered as closed.
void holdClosedStandardDescriptors();

// Whether descriptor 0, 1 or 2 was closed when the program started.
bool standardDescriptorWasClosed(int fd);

}  // namespace host
