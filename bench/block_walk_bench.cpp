// The program's block as a frame moves it: taken at one corner and put a few pixels further
// on, the corner wandering a few pixels a frame, so that the alignment of the block's rows in
// the screen's words changes from one frame to the next in no order the processor could learn.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "display/point_handover.h"
#include "drawing/block_transfer.h"
#include "fake_host.h"
#include "platform/pc.h"

namespace {

struct Move {
  float fromX, fromY, toX, toY;
};

struct Moves {
  static constexpr int kCount = 4096;
  std::array<Move, kCount> moves{};
  Moves() {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> step(-6.0f, 6.0f);
    const auto onScreen = [](float v) { return v < 0.0f ? -v : v > 400.0f ? 800.0f - v : v; };
    float x = 200.0f, y = 200.0f;
    for (Move& m : moves) {
      x = onScreen(x + step(rng));
      y = onScreen(y + step(rng));
      m = Move{x, y, onScreen(x + step(rng)), onScreen(y + step(rng))};
    }
  }
};
const Moves moves;

std::vector<std::uint8_t> block(5001 * 4);

// With each row code (0 two planes at a time, 1 AVX2, 2 AVX-512), where the processor has it.
void BM_MoveBlock51(benchmark::State& state) {
  const drawing::BlockRowCode chosen = drawing::blockRowCode();
  if (!drawing::chooseBlockRowCode(static_cast<drawing::BlockRowCode>(state.range(0)))) {
    state.SkipWithError("not on this processor");
    return;
  }
  testing_support::startInMode12(testing_support::freshQuietHost());
  std::mt19937 rng(5);
  for (auto& plane : platform::pc.vga.planes) {
    for (int i = 0; i < platform::Vga::kPlaneBytes; ++i)
      plane[i] = static_cast<std::uint8_t>(rng());
  }
  const drawing::BlockArray array{block, 4, 0};
  int i = 0;
  for (auto _ : state) {
    const Move& m = moves.moves[i];
    i = (i + 1) % Moves::kCount;
    display::setFirstPoint(m.fromX, m.fromY);
    display::setSecondPoint(m.fromX + 50.0f, m.fromY + 50.0f);
    // In one pass where moveBlock takes it, as the frame's is.
    if (!drawing::moveBlock(array, m.toX, m.toY, drawing::PutAction::Copy)) {
      drawing::getBlock(array);
      display::setFirstPoint(m.toX, m.toY);
      drawing::putBlock(array, drawing::PutAction::Copy);
    }
    benchmark::ClobberMemory();
  }
  drawing::chooseBlockRowCode(chosen);
}
BENCHMARK(BM_MoveBlock51)->DenseRange(0, 2)->ArgName("code");

}  // namespace
