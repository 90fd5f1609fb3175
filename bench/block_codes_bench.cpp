// getBlock and putBlock of the program's 51 x 51 block with each row code this processor has,
// at the eight bit alignments of the left edge and at offsets that change every call, as the
// program's do.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "display/point_handover.h"
#include "drawing/block_transfer.h"
#include "fake_host.h"
#include "platform/pc.h"

namespace {

using drawing::BlockRowCode;

void randomScreen() {
  std::mt19937 rng(7);
  for (auto& plane : platform::pc.vga.planes) {
    for (int i = 0; i < platform::Vga::kPlaneBytes; ++i)
      plane[i] = static_cast<std::uint8_t>(rng());
  }
}

std::vector<std::uint8_t> blockArray(5001 * 4);

// Chooses the row code for one benchmark and the machine's own again afterwards.
class CodeChoice {
 public:
  CodeChoice(benchmark::State& state, BlockRowCode code) : chosen_(drawing::blockRowCode()) {
    if (!drawing::chooseBlockRowCode(code)) state.SkipWithError("not on this processor");
  }
  ~CodeChoice() { drawing::chooseBlockRowCode(chosen_); }

 private:
  BlockRowCode chosen_;
};

// Points on the screen where the block fits, drawn once so that every run meets the same ones.
struct Places {
  static constexpr int kCount = 1024;
  std::array<float, kCount> x{}, y{};
  Places() {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> px(0, 589), py(0, 429);
    for (int i = 0; i < kCount; ++i) {
      x[i] = static_cast<float>(px(rng));
      y[i] = static_cast<float>(py(rng));
    }
  }
};
const Places places;

// The pair as the program calls it: a capture at one place, drawn at another; with
// kInOnePass, as drawing::moveBlock makes it, which on the two-planes code declines.
template <bool kInOnePass>
void pairAtRandomPlaces(benchmark::State& state, BlockRowCode code) {
  const CodeChoice choice(state, code);
  testing_support::startInMode12(testing_support::freshQuietHost());
  randomScreen();
  const drawing::BlockArray array{blockArray, 4, 0};
  int i = 0;
  for (auto _ : state) {
    const int j = (i + 1) % Places::kCount;
    display::setFirstPoint(places.x[i], places.y[i]);
    display::setSecondPoint(places.x[i] + 50.0f, places.y[i] + 50.0f);
    if (!kInOnePass ||
        !drawing::moveBlock(array, places.x[j], places.y[j], drawing::PutAction::Copy)) {
      drawing::getBlock(array);
      display::setFirstPoint(places.x[j], places.y[j]);
      drawing::putBlock(array, drawing::PutAction::Copy);
    }
    i = j;
    benchmark::ClobberMemory();
  }
}

// Each of the pair alone, at the same places.
void getAtRandomPlaces(benchmark::State& state, BlockRowCode code) {
  const CodeChoice choice(state, code);
  testing_support::startInMode12(testing_support::freshQuietHost());
  randomScreen();
  const drawing::BlockArray array{blockArray, 4, 0};
  int i = 0;
  for (auto _ : state) {
    display::setFirstPoint(places.x[i], places.y[i]);
    display::setSecondPoint(places.x[i] + 50.0f, places.y[i] + 50.0f);
    drawing::getBlock(array);
    i = (i + 1) % Places::kCount;
    benchmark::ClobberMemory();
  }
}

void putAtRandomPlaces(benchmark::State& state, BlockRowCode code) {
  const CodeChoice choice(state, code);
  testing_support::startInMode12(testing_support::freshQuietHost());
  randomScreen();
  const drawing::BlockArray array{blockArray, 4, 0};
  display::setFirstPoint(163.0f, 100.0f);
  display::setSecondPoint(213.0f, 150.0f);
  drawing::getBlock(array);
  int i = 0;
  for (auto _ : state) {
    display::setFirstPoint(places.x[i], places.y[i]);
    drawing::putBlock(array, drawing::PutAction::Copy);
    i = (i + 1) % Places::kCount;
    benchmark::ClobberMemory();
  }
}

void captureAt(benchmark::State& state, BlockRowCode code) {
  const CodeChoice choice(state, code);
  testing_support::startInMode12(testing_support::freshQuietHost());
  randomScreen();
  const float left = static_cast<float>(160 + state.range(0));
  for (auto _ : state) {
    display::setFirstPoint(left, 100.0f);
    display::setSecondPoint(left + 50.0f, 150.0f);
    drawing::getBlock(drawing::BlockArray{blockArray, 4, 0});
    benchmark::ClobberMemory();
  }
}

void drawAt(benchmark::State& state, BlockRowCode code) {
  const CodeChoice choice(state, code);
  testing_support::startInMode12(testing_support::freshQuietHost());
  randomScreen();
  display::setFirstPoint(163.0f, 100.0f);
  display::setSecondPoint(213.0f, 150.0f);
  drawing::getBlock(drawing::BlockArray{blockArray, 4, 0});
  const float left = static_cast<float>(240 + state.range(0));
  for (auto _ : state) {
    display::setFirstPoint(left, 200.0f);
    drawing::putBlock(drawing::BlockArray{blockArray, 4, 0}, drawing::PutAction::Copy);
    benchmark::ClobberMemory();
  }
}

void BM_BlockPairAtRandomPlaces(benchmark::State& state) {
  pairAtRandomPlaces<false>(state, static_cast<BlockRowCode>(state.range(0)));
}
void BM_BlockMoveAtRandomPlaces(benchmark::State& state) {
  pairAtRandomPlaces<true>(state, static_cast<BlockRowCode>(state.range(0)));
}
void BM_GetBlockAtRandomPlaces(benchmark::State& state) {
  getAtRandomPlaces(state, static_cast<BlockRowCode>(state.range(0)));
}
void BM_PutBlockAtRandomPlaces(benchmark::State& state) {
  putAtRandomPlaces(state, static_cast<BlockRowCode>(state.range(0)));
}
void BM_GetBlock51ByCode(benchmark::State& state) {
  captureAt(state, static_cast<BlockRowCode>(state.range(1)));
}
void BM_PutBlock51ByCode(benchmark::State& state) {
  drawAt(state, static_cast<BlockRowCode>(state.range(1)));
}

// The codes as arguments: 0 two planes at a time, 1 AVX2, 2 AVX-512.
BENCHMARK(BM_BlockPairAtRandomPlaces)->DenseRange(0, 2)->ArgName("code");
BENCHMARK(BM_BlockMoveAtRandomPlaces)->DenseRange(0, 2)->ArgName("code");
BENCHMARK(BM_GetBlockAtRandomPlaces)->DenseRange(0, 2)->ArgName("code");
BENCHMARK(BM_PutBlockAtRandomPlaces)->DenseRange(0, 2)->ArgName("code");
BENCHMARK(BM_GetBlock51ByCode)->ArgsProduct({{0, 3, 5}, {0, 1, 2}})->ArgNames({"x", "code"});
BENCHMARK(BM_PutBlock51ByCode)->ArgsProduct({{0, 3, 5}, {0, 1, 2}})->ArgNames({"x", "code"});

}  // namespace
