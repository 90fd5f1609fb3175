// The fill of the program's discs and of larger areas.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "display/point_handover.h"
#include "display/screen_mode.h"
#include "drawing/circle.h"
#include "drawing/paint.h"
#include "fake_host.h"
#include "numeric/string_value.h"
#include "platform/pc.h"
#include "smear/smear_program.h"

namespace {

// The pixels a fill inside an outline may change, the rows top to bottom and the pixels left
// to right in eight-byte pieces, in every plane; kept to be put back before every fill.
class SavedArea {
 public:
  SavedArea(int left, int top, int right, int bottom)
      : top_(std::max(0, top)),
        rows_(std::min(479, bottom) - top_ + 1),
        firstByte_(std::max(0, left) >> 3),
        pieces_((std::min(639, right) / 8 - firstByte_) / 8 + 1) {
    firstByte_ = std::min(firstByte_, 80 - 8 * pieces_);
    for (const auto& plane : platform::pc.vga.planes) {
      for (int j = 0; j < rows_; ++j) {
        for (int k = 0; k < pieces_; ++k) {
          std::uint64_t bytes;
          std::memcpy(&bytes, &plane[(top_ + j) * 80 + firstByte_ + 8 * k], sizeof bytes);
          saved_.push_back(bytes);
        }
      }
    }
  }
  void restore() const {
    const std::uint64_t* from = saved_.data();
    for (auto& plane : platform::pc.vga.planes) {
      for (int j = 0; j < rows_; ++j) {
        std::uint8_t* to = &plane[(top_ + j) * 80 + firstByte_];
        // One piece by itself, so that the copy is a move rather than a call, as small discs
        // need it.
        if (pieces_ == 1) {
          std::memcpy(to, from++, sizeof *from);
          continue;
        }
        for (int k = 0; k < pieces_; ++k) std::memcpy(to + 8 * k, from++, sizeof *from);
      }
    }
  }

 private:
  int top_, rows_, firstByte_, pieces_;
  std::vector<std::uint64_t> saved_;
};

// The area of a disc of radius r around (x, y) and its outline.
SavedArea discArea(int x, int y, int r) {
  return SavedArea(x - r - 1, y - r - 1, x + r + 1, y + r + 1);
}

// A ring of radius r around (200, 200) with a clear inside.
SavedArea ringToFill(float r) {
  testing_support::startInMode12(testing_support::freshQuietHost());
  display::setFirstPoint(200.0f, 200.0f);
  drawing::drawCircle(r, 9);
  return discArea(200, 200, static_cast<int>(r));
}

void paintDisc(benchmark::State& state, float r) {
  const SavedArea area = ringToFill(r);
  for (auto _ : state) {
    area.restore();
    display::setFirstPoint(200.0f, 200.0f);
    drawing::paintRegion(9, -1);
    benchmark::ClobberMemory();
  }
}

// The radii of the program's discs, and discs too large for a small fill.
void BM_PaintDisc(benchmark::State& state) {
  paintDisc(state, static_cast<float>(state.range(0)));
}
BENCHMARK(BM_PaintDisc)->Arg(1)->Arg(3)->Arg(6)->Arg(11)->Arg(40)->Arg(150);

// The putting back alone, to take off the figures above.
void BM_PaintDiscClearingOnly(benchmark::State& state) {
  const SavedArea area = ringToFill(static_cast<float>(state.range(0)));
  for (auto _ : state) {
    area.restore();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintDiscClearingOnly)->Arg(1)->Arg(3)->Arg(6)->Arg(11);

// Discs as the program paints them: on its own picture, which leaves pixels of the paint
// colour inside the outline, centres from 0 to 400 and radii from 1 to 11. The discs are
// prepared in turn on the picture and filled in turn, each from its own saved area.
struct PreparedDisc {
  float x, y;
  std::int16_t color;
  SavedArea area;
};

std::vector<PreparedDisc> discsOnThePicture() {
  testing_support::startInMode12(testing_support::freshQuietHost());
  for (int i = 0; i < 20000; ++i) smear::drawFrame();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> centre(0.0f, 400.0f), radius(1.0f, 11.0f);
  std::vector<PreparedDisc> discs;
  for (int i = 0; i < 64; ++i) {
    const float x = centre(rng), y = centre(rng), r = radius(rng);
    const auto color = static_cast<std::int16_t>(rng() % 16);
    display::setFirstPoint(x, y);
    drawing::drawCircle(r, color);
    discs.push_back(PreparedDisc{
        x, y, color,
        discArea(static_cast<int>(x + 0.5f), static_cast<int>(y + 0.5f), static_cast<int>(r) + 1)});
  }
  return discs;
}

void BM_PaintDiscsOnThePicture(benchmark::State& state) {
  const std::vector<PreparedDisc> discs = discsOnThePicture();
  std::size_t next = 0;
  for (auto _ : state) {
    const PreparedDisc& disc = discs[next];
    next = (next + 1) % discs.size();
    disc.area.restore();
    display::setFirstPoint(disc.x, disc.y);
    drawing::paintRegion(disc.color, -1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintDiscsOnThePicture);

void BM_PaintDiscsOnThePictureClearingOnly(benchmark::State& state) {
  const std::vector<PreparedDisc> discs = discsOnThePicture();
  std::size_t next = 0;
  for (auto _ : state) {
    discs[next].area.restore();
    next = (next + 1) % discs.size();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintDiscsOnThePictureClearingOnly);

// An outline of rectangles in colour 9, filled from (200, 200), and the rectangle of pixels it
// may change.
struct Box {
  int left, top, right, bottom;
};

void paintInsideBoxes(benchmark::State& state, std::initializer_list<Box> boxes) {
  testing_support::startInMode12(testing_support::freshQuietHost());
  auto& planes = platform::pc.vga.planes;
  Box all = *boxes.begin();
  for (const Box& b : boxes) {
    for (int y = b.top; y <= b.bottom; ++y) {
      for (int x = b.left; x <= b.right; ++x) {
        const bool edge = x == b.left || x == b.right || y == b.top || y == b.bottom;
        platform::setPixelOf(planes, x, y, 9);
        if (!edge) platform::setPixelOf(planes, x, y, 0);
      }
    }
    all = Box{std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right),
              std::max(all.bottom, b.bottom)};
  }
  // The insides of later boxes open into earlier ones.
  for (const Box& b : boxes) {
    for (int y = b.top + 1; y < b.bottom; ++y) {
      for (int x = b.left + 1; x < b.right; ++x) platform::setPixelOf(planes, x, y, 0);
    }
  }
  const SavedArea area(all.left, all.top, all.right, all.bottom);
  for (auto _ : state) {
    area.restore();
    display::setFirstPoint(200.0f, 200.0f);
    drawing::paintRegion(9, -1);
    benchmark::ClobberMemory();
  }
}

// A narrow upright band, 20 by 120 pixels.
void BM_PaintBand20x120(benchmark::State& state) {
  paintInsideBoxes(state, {{189, 139, 210, 260}});
}
BENCHMARK(BM_PaintBand20x120);

// The same band opening at its foot into a wide box: a small fill finds out only there that the
// area is too wide for it.
void BM_PaintBandIntoBox(benchmark::State& state) {
  paintInsideBoxes(state, {{189, 139, 210, 260}, {120, 259, 300, 280}});
}
BENCHMARK(BM_PaintBandIntoBox);

}  // namespace
