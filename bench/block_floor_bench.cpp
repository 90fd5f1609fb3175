// The floor under the program's block pair: the screen's memory work alone, with no shift and
// no shuffle. The capture loads each of the 204 plane-row words of a 51 x 51 block (51 rows,
// 4 planes) from the screen; the put loads the word under each of them, merges in a value and
// stores it back. The image's side, 1,428 bytes that lie together, is left out. At the places
// BM_BlockPairAtRandomPlaces takes, so that the block codes' pair is measured against it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>

#include "fake_host.h"
#include "platform/pc.h"

namespace {

constexpr int kRows = 51;
constexpr int kRowBytes = platform::Vga::kBytesPerPlaneRow;

struct Places {
  static constexpr int kCount = 1024;
  std::array<int, kCount> offset{};  // of the block's first word
  Places() {
    std::mt19937 rng(11);  // the places of BM_BlockPairAtRandomPlaces
    std::uniform_int_distribution<int> px(0, 589), py(0, 429);
    for (int i = 0; i < kCount; ++i) {
      const int x = px(rng), y = py(rng);
      offset[i] = y * kRowBytes + (x >> 3);
    }
  }
};
const Places places;

std::uint64_t load(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Loads, merges or both (the floor itself): the capture's loads and the put's merges.
template <bool kLoads, bool kMerges>
void blockFloor(benchmark::State& state) {
  testing_support::startInMode12(testing_support::freshQuietHost());
  auto& planes = platform::pc.vga.planes;
  constexpr std::uint64_t kMask = 0x00FFFFFFFFFFFF00;
  int i = 0;
  // A sum for each plane, so that the loads wait on no long chain of sums; and bits to merge
  // that wait on none of the loads, so that the put may begin at once.
  std::array<std::uint64_t, 4> sum{};
  for (auto _ : state) {
    const int j = (i + 1) % Places::kCount;
    const int from = places.offset[i], to = places.offset[j];
    if constexpr (kLoads) {
      for (int row = 0; row < kRows; ++row) {
        for (int k = 0; k < 4; ++k) sum[k] ^= load(planes[k].data() + from + row * kRowBytes);
      }
    }
    if constexpr (kMerges) {
      const std::uint64_t bits = static_cast<std::uint64_t>(i) * 0x0101010101010101 & kMask;
      for (int row = 0; row < kRows; ++row) {
        for (int k = 0; k < 4; ++k) {
          std::uint8_t* const at = planes[k].data() + to + row * kRowBytes;
          const std::uint64_t merged = (load(at) & ~kMask) | bits;
          std::memcpy(at, &merged, sizeof merged);
        }
      }
    }
    i = j;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
}

void BM_BlockPairFloor(benchmark::State& state) {
  blockFloor<true, true>(state);
}
void BM_BlockPairFloorLoads(benchmark::State& state) {
  blockFloor<true, false>(state);
}
void BM_BlockPairFloorMerges(benchmark::State& state) {
  blockFloor<false, true>(state);
}
BENCHMARK(BM_BlockPairFloor);
BENCHMARK(BM_BlockPairFloorLoads);
BENCHMARK(BM_BlockPairFloorMerges);

}  // namespace
