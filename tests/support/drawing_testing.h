#pragma once
// A machine in screen mode 12 for the drawing tests, and plain pixel access to pictures held
// apart from the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "display/point_handover.h"
#include "display/raster_surface.h"
#include "display/screen_mode.h"
#include "fake_host.h"
#include "numeric/string_value.h"
#include "platform/pc.h"

namespace drawing_testing {

using Planes = platform::VgaPlanes;
using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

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

// Power on with reports going to standard output (so no key prompt), set up the string
// storage with `stringBytes` bytes and switch to screen mode 12.
inline void startInMode12(ScreenKeepingHost& host, std::size_t stringBytes = 21058) {
  testing_support::powerOnReportingToStream(host);
  numeric::setUpStringStorage(stringBytes);
  display::setScreenMode(display::ArgumentList{12});
}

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

// A plain flood fill: the pixels 4-connected to (sx, sy) through pixels whose colour is not
// `stop`, inside the given bounds (inclusive).
inline PixelSet floodRegion(const Planes& planes, int sx, int sy, int stop, int xMin = 0,
                            int xMax = kWidth - 1, int yMin = 0, int yMax = kHeight - 1) {
  PixelSet region;
  if (sx < xMin || sx > xMax || sy < yMin || sy > yMax) return region;
  if (pixelOf(planes, sx, sy) == stop) return region;
  std::vector<Pixel> pending{{sx, sy}};
  region.insert({sx, sy});
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    const Pixel neighbours[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (auto [nx, ny] : neighbours) {
      if (nx < xMin || nx > xMax || ny < yMin || ny > yMax) continue;
      if (pixelOf(planes, nx, ny) == stop || region.count({nx, ny})) continue;
      region.insert({nx, ny});
      pending.push_back({nx, ny});
    }
  }
  return region;
}

}  // namespace drawing_testing
