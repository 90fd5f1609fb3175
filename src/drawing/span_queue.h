#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace drawing {

enum class SpanDirection : std::uint8_t { Up = 0, Down = 1 };

// A painted stretch of a row whose neighbouring row is still to be examined.
struct SpanEntry {
  std::int16_t x = 0;   // leftmost pixel
  std::int16_t y = 0;   // the row
  std::uint16_t n = 0;  // length, at least 1
  SpanDirection direction = SpanDirection::Up;
  std::uint8_t tileRow = 0;  // for the tiled fill
};

// The fill's first-in first-out queue, kept as a ring of 9-byte entries in a block of memory
// it borrows for the length of one fill. A block of F bytes holds (F - 11) / 9 entries.
class SpanQueue {
 public:
  static constexpr std::size_t kEntryBytes = 9;
  static constexpr std::size_t kReservedBytes = 11;

  // The block must have room for one entry at least.
  explicit SpanQueue(std::span<std::uint8_t> block);

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Error 7 "Out of memory" when the queue already holds its capacity.
  void push(const SpanEntry& entry);
  SpanEntry pop();

 private:
  std::uint8_t* ring_;
  std::size_t capacity_;
  std::size_t front_ = 0;
  std::size_t count_ = 0;
};

}  // namespace drawing
