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

struct StringStorageState {
  static constexpr int kMaxTemporaries = 20;
  static constexpr std::uint16_t kFirstTemporary = 1;  // slot 0 means "no storage"
  static constexpr std::uint16_t kFirstVariable = kFirstTemporary + kMaxTemporaries;
  static constexpr std::uint16_t kDescriptors = 64;
  // The smallest storage start-up accepts: room for one record header and a few bytes.
  static constexpr std::size_t kMinimumBytes = 16;

  std::array<std::uint8_t, 65536> bytes{};
  std::size_t size = 0;       // bytes the storage has
  std::size_t top = 0;        // records occupy [0, top); [top, size) is the free block
  std::size_t holeBytes = 0;  // released records below top, reclaimed by compaction
  int temporaries = 0;
  std::array<StringDescriptor, kDescriptors> descriptors{};
};

extern StringStorageState stringStorage;

}  // namespace numeric
