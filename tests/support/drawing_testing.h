#pragma once
// The drawing tests' view of the screen in mode 12: a host that keeps the picture an ending
// found, and plain pixel access to the screen and to pictures held apart from it.
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "fake_host.h"
#include "paint_model.h"
#include "pictures.h"
#include "platform/pc.h"

namespace drawing_testing {

using testing_support::kHeight;
using testing_support::kWidth;
using testing_support::Planes;
using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

// Keeps the picture as it was when the ending began: the ending goes back to the text screen,
// which clears the display memory.
class ScreenKeepingHost : public testing_support::FakeHost {
 public:
  Planes planesAtEnding{};
  void endingBegins() override {
    planesAtEnding = platform::pc.vga.planes;
    FakeHost::endingBegins();
  }
};

inline Planes& screen() {
  return platform::pc.vga.planes;
}

using platform::pixelOf;
using platform::setPixelOf;

inline int pixel(int x, int y) {
  return pixelOf(screen(), x, y);
}
inline void setPixel(int x, int y, int c) {
  setPixelOf(screen(), x, y, c);
}

inline void fillScreen(int c) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) setPixel(x, y, c);
  }
}

// Random bytes in every plane of the picture.
inline void randomScreen(std::mt19937& rng) {
  for (auto& plane : screen()) {
    for (int i = 0; i < platform::Vga::kPlaneBytes; ++i) {
      plane[i] = static_cast<std::uint8_t>(rng());
    }
  }
}

// Every pixel whose colour differs between two pictures.
inline PixelSet differences(const Planes& a, const Planes& b) {
  PixelSet changed;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (pixelOf(a, x, y) != pixelOf(b, x, y)) changed.insert({x, y});
    }
  }
  return changed;
}

inline PixelSet pixelsWithColor(int c) {
  PixelSet found;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (pixel(x, y) == c) found.insert({x, y});
    }
  }
  return found;
}

// The plain flood fill of the planes (testing_support::floodRegion) inside the given bounds
// (inclusive), as a set of pixels.
inline PixelSet floodRegion(const Planes& planes, int sx, int sy, int stop, int xMin = 0,
                            int xMax = kWidth - 1, int yMin = 0, int yMax = kHeight - 1) {
  const testing_support::Area area(planes, {xMin, xMax, yMin, yMax});
  const std::vector<std::uint8_t>& reached = testing_support::floodRegion(area, sx, sy, stop);
  PixelSet region;
  for (int y = yMin; y <= yMax; ++y) {
    for (int x = xMin; x <= xMax; ++x) {
      if (reached[area.index(x, y)]) region.insert({x, y});
    }
  }
  return region;
}

}  // namespace drawing_testing
