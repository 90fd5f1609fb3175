/*
 * Raises the out-of-memory run-time error for a full queue.
 */
#include "drawing/span_queue.h"

#include "runtime/run_time_errors.h"

namespace drawing {

void SpanQueue::raiseFull() {
  runtime::raiseRunTimeError(runtime::kOutOfMemory);
}

}  // namespace drawing
