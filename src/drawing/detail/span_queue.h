#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// An entry's bytes: x, y and n as little-endian words, the direction, the tile row and one
// spare byte. The fill pushes and pops a few times per row, so both are inline.
class SpanQueue {
 public:
  static constexpr std::size_t kEntryBytes = 9;
  static constexpr std::size_t kReservedBytes = 11;

  // The block must have room for one entry at least.
  explicit SpanQueue(std::span<std::uint8_t> block)
      : capacity_((block.size() - kReservedBytes) / kEntryBytes),
        ring_(block.data()),
        end_(ring_ + capacity_ * kEntryBytes),
        front_(ring_),
        back_(ring_) {}

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Error 7 "Out of memory" when the queue already holds its capacity.
  void push(const SpanEntry& entry) { pushWord(wordOf(entry)); }
  SpanEntry pop() { return entryOf(popWord()); }

  // The same with an entry's first eight bytes as a little-endian word: x in bits 0 to 15, y
  // in 16 to 31, n in 32 to 47, the direction in 48 to 55 and the tile row in 56 to 63.
  void pushWord(std::uint64_t word) {
    if (count_ == capacity_) [[unlikely]]
      raiseFull();
    storeLittleEndian(back_, word);
    back_[8] = 0;
    back_ += kEntryBytes;
    if (back_ == end_) back_ = ring_;
    ++count_;
  }

  std::uint64_t popWord() {
    const std::uint64_t word = loadLittleEndian(front_);
    front_ += kEntryBytes;
    if (front_ == end_) front_ = ring_;
    --count_;
    return word;
  }

  static std::uint64_t wordOf(const SpanEntry& entry) {
    return std::uint64_t{static_cast<std::uint16_t>(entry.x)} |
           std::uint64_t{static_cast<std::uint16_t>(entry.y)} << 16 | std::uint64_t{entry.n} << 32 |
           std::uint64_t{static_cast<std::uint8_t>(entry.direction)} << 48 |
           std::uint64_t{entry.tileRow} << 56;
  }

  static SpanEntry entryOf(std::uint64_t word) {
    SpanEntry entry;
    entry.x = static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
    entry.y = static_cast<std::int16_t>(static_cast<std::uint16_t>(word >> 16));
    entry.n = static_cast<std::uint16_t>(word >> 32);
    entry.direction = static_cast<SpanDirection>(static_cast<std::uint8_t>(word >> 48));
    entry.tileRow = static_cast<std::uint8_t>(word >> 56);
    return entry;
  }

 private:
  [[noreturn]] static void raiseFull();

  // The drawing code runs on a little-endian processor only (plane_words.h), where a word's
  // bytes in memory are already in that order.
  static void storeLittleEndian(std::uint8_t* at, std::uint64_t word) {
    std::memcpy(at, &word, sizeof word);
  }
  static std::uint64_t loadLittleEndian(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
  }

  std::size_t capacity_;
  std::uint8_t* ring_;
  std::uint8_t* end_;
  std::uint8_t* front_;  // the next entry to pop
  std::uint8_t* back_;   // where the next entry goes
  std::size_t count_ = 0;
};

}  // namespace drawing
