#pragma once
// Pictures of the screen mode 12 kept apart from the screen, as the reference models walk them:
// the display memory's four planes, or a byte per pixel for a box of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace testing_support {

using Planes = platform::VgaPlanes;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

using platform::pixelOf;
using platform::setPixelOf;

// An inclusive rectangle of pixels.
struct Box {
  int xMin, xMax, yMin, yMax;
  bool contains(int x, int y) const { return xMin <= x && x <= xMax && yMin <= y && y <= yMax; }
};

// One byte per pixel for the pixels of a box, for models that walk them one by one.
class Area {
 public:
  Area(const Planes& planes, const Box& box)
      : box_(box), width_(box.xMax - box.xMin + 1), pixels_(width_ * (box.yMax - box.yMin + 1)) {
    std::uint8_t* out = pixels_.data();
    for (int y = box.yMin; y <= box.yMax; ++y) {
      for (int byte = box.xMin / 8; byte <= box.xMax / 8; ++byte) {
        const int offset = y * 80 + byte;
        // The byte's eight pixels side by side, one nibble each, the leftmost lowest.
        std::uint32_t eight = 0;
        for (int k = 0; k < 4; ++k) {
          const std::uint32_t b = planes[k][offset];
          for (int bit = 0; bit < 8; ++bit) eight |= ((b >> (7 - bit)) & 1) << (4 * bit + k);
        }
        const int from = std::max(box.xMin, byte * 8), to = std::min(box.xMax, byte * 8 + 7);
        for (int x = from; x <= to; ++x) *out++ = (eight >> (4 * (x - byte * 8))) & 15;
      }
    }
  }
  // (The models spend their time here.)
  [[gnu::always_inline]] std::uint8_t& at(int x, int y) { return pixels_[index(x, y)]; }
  [[gnu::always_inline]] const std::uint8_t& at(int x, int y) const { return pixels_[index(x, y)]; }
  [[gnu::always_inline]] std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y - box_.yMin) * width_ + (x - box_.xMin);
  }
  std::size_t size() const { return pixels_.size(); }
  const Box& box() const { return box_; }
  friend bool operator==(const Area& a, const Area& b) { return a.pixels_ == b.pixels_; }

 private:
  Box box_;
  int width_;
  std::vector<std::uint8_t> pixels_;
};

// The same access as the planes have, so that a model serves both.
[[gnu::always_inline]] inline int pixelOf(const Area& area, int x, int y) {
  return area.at(x, y);
}
[[gnu::always_inline]] inline void setPixelOf(Area& area, int x, int y, int c) {
  area.at(x, y) = static_cast<std::uint8_t>(c);
}

}  // namespace testing_support
