#pragma once
#include <memory>

#include "platform/host.h"

namespace host {

// A thread for work beside the frame loop, on a processor of its own: none where the process
// may use only one processor or no thread can be made, and the program then does that work
// itself. The thread takes no signal, so that termination requests reach the frame loop's.
std::unique_ptr<platform::SecondProcessor> startThreadBeside(void (*work)(void*), void* context);

}  // namespace host
