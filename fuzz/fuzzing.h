#pragma once
// What the fuzz targets share beyond the test machine (fake_host.h) and the reference models
// (tests/support): a way to run a piece of the system and learn whether it ended the program,
// what it left on the screen, a reader that turns the fuzzer's bytes into values, and the
// points the drawing operations are handed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/point_handover.h"
#include "fake_host.h"
#include "pictures.h"
#include "platform/pc.h"

namespace fuzzing {

using testing_support::Area;
using testing_support::Box;
using testing_support::kHeight;
using testing_support::kWidth;
using testing_support::pixelOf;
using testing_support::Planes;
using testing_support::setPixelOf;

// A broken rule: say which, and stop so that the fuzzer keeps the input.
[[noreturn]] inline void broken(const char* rule) {
  std::fprintf(stderr, "rule broken: %s\n", rule);
  std::fflush(stderr);
  __builtin_trap();
}
inline void require(bool holds, const char* rule) {
  if (!holds) [[unlikely]]
    broken(rule);
}

// Reads the fuzzer's bytes as a sequence of values; past the end every value is 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  template <class T>
  T take() {
    T value{};
    const std::size_t n = std::min(sizeof(T), size_ - used_);
    std::memcpy(&value, data_ + used_, n);
    used_ += n;
    return value;
  }
  std::uint8_t byte() { return take<std::uint8_t>(); }
  bool flag() { return byte() & 1; }
  // 0 to n - 1; n at most 65536.
  int below(int n) { return n <= 256 ? byte() % n : take<std::uint16_t>() % n; }
  // lo to hi inclusive.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool empty() const { return used_ == size_; }
  std::size_t remaining() const { return size_ - used_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// A small fast generator for bulk data (screens, array contents) from a seed in the input.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

// Run body; the error number it ended the program with (-1 for an end without one), or 0 when
// it returned.
inline int errorOf(const std::function<void()>& body) {
  const int status = testing_support::exitStatusOf(body);
  return status == -1 ? 0 : status == 0 ? -1 : status;
}

// The screen and the display state as an operation left them: when it raised an error, as the
// ending found them (the ending then goes back to the text screen, which clears the picture).
struct Aftermath {
  Planes planes;
  display::DisplayState display;
  platform::PixelBox drawn;  // what the operation noted as drawn
};
inline Aftermath& aftermath() {
  static Aftermath a;
  return a;
}

// The Viewport as the drawing operations clip with it: never more than the surface.
inline Box viewportBox() {
  const display::Viewport& v = display::state.viewport;
  return {std::max<int>(v.xMin, 0), std::min<int>(v.xMax, kWidth - 1), std::max<int>(v.yMin, 0),
          std::min<int>(v.yMax, kHeight - 1)};
}

// Whether a pixel outside the box differs between two pictures, or any guard byte past them.
inline bool changedOutside(const Planes& a, const Planes& b, const Box& box) {
  constexpr int kRowBytes = platform::Vga::kBytesPerPlaneRow;
  const auto differ = [&](int from, int count) {
    for (int k = 0; k < 4; ++k) {
      if (count > 0 && std::memcmp(a[k].data() + from, b[k].data() + from, count) != 0) {
        return true;
      }
    }
    return false;
  };
  if (differ(platform::Vga::kPlaneBytes, platform::Vga::kPlaneGuardBytes)) return true;
  if (differ(0, box.yMin * kRowBytes)) return true;
  if (differ((box.yMax + 1) * kRowBytes, (kHeight - 1 - box.yMax) * kRowBytes)) return true;
  const int firstByte = box.xMin / 8, lastByte = box.xMax / 8;
  for (int y = box.yMin; y <= box.yMax; ++y) {
    const int row = y * kRowBytes;
    if (differ(row, firstByte) || differ(row + lastByte + 1, kRowBytes - 1 - lastByte)) return true;
    for (const int x : {firstByte * 8, lastByte * 8}) {
      for (int i = x; i < x + 8; ++i) {
        if (!box.contains(i, y) && pixelOf(a, i, y) != pixelOf(b, i, y)) return true;
      }
    }
  }
  return false;
}

// errorOf, keeping the aftermath. After an error the machine has ended: a target stops there.
// Whatever the operation, every pixel it changed lies in the box it noted as drawn, which a
// recording trusts to find the changes.
inline int runKeeping(const std::function<void()>& body) {
  testing_support::FakeHost& fake = testing_support::quietHost();
  static Planes before;
  before = platform::pc.vga.planes;
  platform::pc.vga.takeDrawn();
  const auto keep = [] {
    aftermath().planes = platform::pc.vga.planes;
    aftermath().display = display::state;
    aftermath().drawn = platform::pc.vga.drawn;
  };
  fake.onEnding = keep;
  const int error = errorOf(body);
  fake.onEnding = nullptr;
  if (error == 0) keep();
  const platform::PixelBox& drawn = aftermath().drawn;
  const Box noted{std::max(drawn.left, 0), std::min(drawn.right, kWidth - 1),
                  std::max(drawn.top, 0), std::min(drawn.bottom, kHeight - 1)};
  const bool none = noted.xMin > noted.xMax || noted.yMin > noted.yMax;
  require(none ? before == aftermath().planes : !changedOutside(before, aftermath().planes, noted),
          "every pixel an operation changes lies in the box it notes as drawn");
  return error;
}

// Fill bytes from the generator, eight at a time.
inline void fillWithNoise(Noise& noise, std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; i += 8) {
    const std::uint64_t word = noise.next();
    std::memcpy(bytes + i, &word, std::min<std::size_t>(8, count - i));
  }
}

// A point as the target hands it over: two integers, or two Singles to be converted.
struct Point {
  bool real = false;
  std::int16_t x = 0, y = 0;
  float realX = 0, realY = 0;
};

inline std::int16_t coordinate(Input& in, int lo, int hi) {
  const int kind = in.below(8);
  if (kind == 0) return in.take<std::int16_t>();                         // anywhere
  if (kind == 1) return static_cast<std::int16_t>(in.between(-70, 70));  // near the corner
  return static_cast<std::int16_t>(in.between(lo, hi));
}

inline float realCoordinate(Input& in, int lo, int hi) {
  switch (in.below(8)) {
    case 0: {
      const auto bits = in.take<std::uint32_t>();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;  // NaNs, infinities and huge values too
    }
    case 1:
      return static_cast<float>(in.take<std::int32_t>());
    default: {
      static constexpr float kFractions[] = {0.0f, 0.5f, -0.5f, 0.25f, 0.75f, 0.4999f, 1.5f, -1.5f};
      const int whole = in.between(lo, hi);
      return static_cast<float>(whole) + kFractions[in.below(8)];
    }
  }
}

inline Point point(Input& in, int xLo, int xHi, int yLo, int yHi) {
  Point p;
  p.real = in.below(4) == 0;
  if (p.real) {
    p.realX = realCoordinate(in, xLo, xHi);
    p.realY = realCoordinate(in, yLo, yHi);
  } else {
    p.x = coordinate(in, xLo, xHi);
    p.y = coordinate(in, yLo, yHi);
  }
  return p;
}

inline void handFirst(const Point& p) {
  if (p.real) {
    display::setFirstPoint(p.realX, p.realY);
  } else {
    display::setFirstPointIntegers(p.x, p.y);
  }
}
inline void handSecond(const Point& p) {
  if (p.real) {
    display::setSecondPoint(p.realX, p.realY);
  } else {
    display::setSecondPointIntegers(p.x, p.y);
  }
}

// The model of point resolution: a real is rounded to the nearest integer, ties to even, as a
// 32-bit integer (error 6 when it does not fit), and its low 16 bits are the coordinate; the
// origin is added.
inline std::optional<std::int16_t> modelCoordinate(float value, bool isReal, std::int16_t given,
                                                   std::int16_t origin) {
  std::int16_t c = given;
  if (isReal) {
    if (std::isnan(value)) return std::nullopt;
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded < -2147483648.0 || rounded > 2147483647.0) return std::nullopt;
    c = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(rounded))));
  }
  return static_cast<std::int16_t>(c + origin);
}

struct ModelPoint {
  bool overflow = false;
  int x = 0, y = 0;
};

inline ModelPoint resolveModel(const Point& p) {
  const display::Viewport& v = display::state.viewport;
  const auto x = modelCoordinate(p.realX, p.real, p.x, v.xOrigin);
  const auto y = modelCoordinate(p.realY, p.real, p.y, v.yOrigin);
  if (!x || !y) return {true, 0, 0};
  return {false, *x, *y};
}

}  // namespace fuzzing
