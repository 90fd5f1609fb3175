#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace numeric {

// Where a variable's or temporary's bytes are in the string storage.
struct StringDescriptor {
  bool inUse = false;
  std::uint16_t length = 0;
  std::uint16_t offset = 0;  // of the first byte, past the record header
};

// The string storage: one block of bytes in which every non-empty value of a variable or a
// temporary is a record (header, then the bytes). Records are added at the top; a released
// record leaves a hole until compaction closes the holes up.
struct StringStorageState {
  static constexpr int kMaxTemporaries = 20;
  static constexpr std::uint16_t kMaxLength = 32767;
  static constexpr std::uint16_t kNoDescriptor = 0;  // an empty value owns no storage
  static constexpr std::uint16_t kFirstTemporary = 1;
  static constexpr std::uint16_t kFirstVariable = kFirstTemporary + kMaxTemporaries;
  // Room for far more string variables than any program here has; tests make many.
  static constexpr std::uint16_t kDescriptors = 1024;
  // The smallest storage start-up accepts: room for one record header and a few bytes.
  static constexpr std::size_t kMinimumBytes = 16;
  static constexpr std::size_t kLargestBytes = 65536;

  std::array<std::uint8_t, kLargestBytes> bytes{};
  std::size_t size = 0;       // bytes the storage has
  std::size_t top = 0;        // records occupy [0, top); [top, size) is the free block
  std::size_t holeBytes = 0;  // released records below top, reclaimed by compaction
  int temporaries = 0;
  std::array<StringDescriptor, kDescriptors> descriptors{};
};

extern StringStorageState stringStorage;

}  // namespace numeric
