// The outline and the fill together, as a frame draws them: on the program's own picture, at
// centres from 0 to 400, radii from 1 to 11 and colours from 0 to 15, one disc after another
// with nothing put back in between, so that each fill meets the outline just drawn as the
// program's fills do. The picture is put back (outside the timing) before the discs come round
// again, which would otherwise find their own earlier fills and paint nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "display/point_handover.h"
#include "drawing/circle.h"
#include "drawing/paint.h"
#include "fake_host.h"
#include "platform/pc.h"
#include "smear/smear_program.h"

namespace {

struct Disc {
  float x, y, r;
  std::int16_t color;
};

struct Discs {
  static constexpr int kCount = 4096;
  std::array<Disc, kCount> discs{};
  Discs() {
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> centre(0.0f, 400.0f), radius(1.0f, 11.0f);
    for (Disc& d : discs) {
      d = Disc{centre(rng), centre(rng), radius(rng), static_cast<std::int16_t>(rng() % 16)};
    }
  }
};
const Discs discs;

// The program's picture after many frames, kept to be put back.
const platform::VgaPlanes& thePicture() {
  static const platform::VgaPlanes picture = [] {
    testing_support::startInMode12(testing_support::freshQuietHost());
    for (int i = 0; i < 20000; ++i) smear::drawFrame();
    return platform::pc.vga.planes;
  }();
  return picture;
}

void onThePicture() {
  const platform::VgaPlanes& picture = thePicture();
  testing_support::startInMode12(testing_support::freshQuietHost());
  platform::pc.vga.planes = picture;
}

// The next disc, the picture put back before the first comes round again.
const Disc& nextDisc(benchmark::State& state, int& i) {
  if (i == Discs::kCount) {
    state.PauseTiming();
    platform::pc.vga.planes = thePicture();
    state.ResumeTiming();
    i = 0;
  }
  return discs.discs[i++];
}

void BM_OutlineAndFill(benchmark::State& state) {
  onThePicture();
  int i = 0;
  for (auto _ : state) {
    const Disc& d = nextDisc(state, i);
    display::setFirstPoint(d.x, d.y);
    drawing::drawCircle(d.r, d.color);
    display::setFirstPoint(d.x, d.y);
    drawing::paintRegion(d.color, -1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OutlineAndFill);

// Both in one pass, as the program's frames draw them.
void BM_Disc(benchmark::State& state) {
  onThePicture();
  int i = 0;
  for (auto _ : state) {
    const Disc& d = nextDisc(state, i);
    display::setFirstPoint(d.x, d.y);
    if (!drawing::drawDisc(d.r, d.color)) {
      drawing::drawCircle(d.r, d.color);
      display::setFirstPoint(d.x, d.y);
      drawing::paintRegion(d.color, -1);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Disc);

void BM_OutlineAlone(benchmark::State& state) {
  onThePicture();
  int i = 0;
  for (auto _ : state) {
    const Disc& d = nextDisc(state, i);
    display::setFirstPoint(d.x, d.y);
    drawing::drawCircle(d.r, d.color);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OutlineAlone);

}  // namespace
