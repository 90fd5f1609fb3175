#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace display {

// The optional-argument form of setScreenMode and setColor: an ordered list of slots, each
// omitted or holding a 16-bit value. Omitted slots at the end may be left off, so the list can
// be shorter than the operation's number of slots, and it can be empty.
struct ArgumentList {
  static constexpr int kMaxSlots = 16;
  int count = 0;
  std::array<std::optional<std::int16_t>, kMaxSlots> slots{};

  ArgumentList() = default;
  ArgumentList(std::initializer_list<std::optional<std::int16_t>> values) {
    for (const auto& v : values) {
      if (count < kMaxSlots) slots[count++] = v;
    }
  }
  std::optional<std::int16_t> slot(int index) const {
    return index < count ? slots[index] : std::nullopt;
  }
};

}  // namespace display
