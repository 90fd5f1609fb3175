#include "drawing/span_queue.h"

#include "runtime/run_time_errors.h"

namespace drawing {
namespace {

void putWord(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t getWord(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace

SpanQueue::SpanQueue(std::span<std::uint8_t> block)
    : ring_(block.data()), capacity_((block.size() - kReservedBytes) / kEntryBytes) {}

// An entry's bytes: x, y and n as little-endian words, the direction, the tile row and one
// spare byte.
void SpanQueue::push(const SpanEntry& entry) {
  if (count_ == capacity_) runtime::raiseRunTimeError(runtime::kOutOfMemory);
  std::size_t slot = front_ + count_;
  if (slot >= capacity_) slot -= capacity_;
  std::uint8_t* at = ring_ + slot * kEntryBytes;
  putWord(at, static_cast<std::uint16_t>(entry.x));
  putWord(at + 2, static_cast<std::uint16_t>(entry.y));
  putWord(at + 4, entry.n);
  at[6] = static_cast<std::uint8_t>(entry.direction);
  at[7] = entry.tileRow;
  at[8] = 0;
  ++count_;
}

SpanEntry SpanQueue::pop() {
  const std::uint8_t* at = ring_ + front_ * kEntryBytes;
  SpanEntry entry;
  entry.x = static_cast<std::int16_t>(getWord(at));
  entry.y = static_cast<std::int16_t>(getWord(at + 2));
  entry.n = getWord(at + 4);
  entry.direction = static_cast<SpanDirection>(at[6]);
  entry.tileRow = at[7];
  if (++front_ == capacity_) front_ = 0;
  --count_;
  return entry;
}

}  // namespace drawing
