#pragma once
#include <cstddef>

#include "smear/smear_program.h"

namespace host {

// Room for the longest line a frame's record makes.
inline constexpr std::size_t kTraceLineCapacity = 256;

// One line of the frame trace: the frame number, the Singles as the 8 hex digits of their bits,
// then the frame's integers in decimal, tab-separated and ended by a newline. Gives its length.
std::size_t formatTraceLine(const smear::FrameRecord& record, char (&line)[kTraceLineCapacity]);

}  // namespace host
