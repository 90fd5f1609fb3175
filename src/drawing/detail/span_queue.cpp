/*
 * Turns queue overflow into a run-time error.
 */
#include "drawing/detail/span_queue.h"

#include "errors/run_time_errors.h"

namespace drawing {

// Must not return: pushWord would then overwrite the oldest entry.
void SpanQueue::raiseFull() {
  errors::raiseRunTimeError(errors::kOutOfMemory);
}

}  // namespace drawing
