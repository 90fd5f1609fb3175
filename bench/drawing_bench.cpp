/*
 * Times whole frames and the separate drawing steps: a circle's outline, the fill of a ring, and
 * the capture and drawing of a 51 x 51 block. Each benchmark first starts the fake machine in mode
 * 12 and prepares its picture outside the timing, then sets points and calls the drawing code in
 * the loop. All of them work on the one global screen, so a benchmark must set up its own picture
 * and cannot count on what another left.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "display/point_handover.h"
#include "display/screen_mode.h"
#include "drawing/block_transfer.h"
#include "drawing/circle.h"
#include "drawing/paint.h"
#include "fake_host.h"
#include "numeric/string_value.h"
#include "platform/pc.h"
#include "smear/smear_program.h"

namespace {

void randomScreen() {
  std::mt19937 rng(5);
  for (auto& plane : platform::pc.vga.planes) {
    for (int i = 0; i < platform::Vga::kPlaneBytes; ++i)
      plane[i] = static_cast<std::uint8_t>(rng());
  }
}

void BM_Frame(benchmark::State& state) {
  testing_support::startInMode12(testing_support::freshQuietHost());
  for (int i = 0; i < 20000; ++i) smear::drawFrame();  // a picture full of smears
  for (auto _ : state) {
    smear::drawFrame();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Frame);

void BM_DrawCircle11(benchmark::State& state) {
  testing_support::startInMode12(testing_support::freshQuietHost());
  std::int16_t color = 1;
  for (auto _ : state) {
    display::setFirstPoint(200.0f, 200.0f);
    drawing::drawCircle(11.0f, color);
    // Runs through 1 to 15 and never gives 0: 14 becomes 15, and 15 % 15 + 1 is 1 again.
    color = static_cast<std::int16_t>(color % 15 + 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawCircle11);

// The disc's rows, bytes 23 to 26 of each (pixels 184 to 215), in every plane.
struct DiscArea {
  // Fits the ring of radius 11 around (200, 200): rows 189 to 211, columns 189 to 211 within the
  // four bytes. Another centre or radius needs other constants, as restore() puts back nothing
  // outside them.
  static constexpr int kTop = 189, kRows = 23, kFirstByte = 23, kBytes = 4;
  std::array<std::array<std::array<std::uint8_t, kBytes>, kRows>, 4> saved{};
  void save() {
    for (int k = 0; k < 4; ++k) {
      for (int j = 0; j < kRows; ++j) {
        std::memcpy(saved[k][j].data(), &platform::pc.vga.planes[k][(kTop + j) * 80 + kFirstByte],
                    kBytes);
      }
    }
  }
  void restore() const {
    for (int k = 0; k < 4; ++k) {
      for (int j = 0; j < kRows; ++j) {
        std::memcpy(&platform::pc.vga.planes[k][(kTop + j) * 80 + kFirstByte], saved[k][j].data(),
                    kBytes);
      }
    }
  }
};

// An r = 11 ring with a clear inside, put back before every fill.
DiscArea ringToFill() {
  testing_support::startInMode12(testing_support::freshQuietHost());
  display::setFirstPoint(200.0f, 200.0f);
  drawing::drawCircle(11.0f, 9);
  DiscArea area;
  // Taken before any fill, so the copy holds the ring with its inside still clear.
  area.save();
  return area;
}

void BM_PaintDisc11(benchmark::State& state) {
  const DiscArea area = ringToFill();
  for (auto _ : state) {
    // Without this, every fill after the first would meet an inside already painted. It is part of
    // the timing, which is why the clearing is also measured alone.
    area.restore();
    display::setFirstPoint(200.0f, 200.0f);
    drawing::paintRegion(9, -1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintDisc11);

// The clearing alone, to take off the figure above.
void BM_PaintDisc11ClearingOnly(benchmark::State& state) {
  const DiscArea area = ringToFill();
  for (auto _ : state) {
    area.restore();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintDisc11ClearingOnly);

// Room for 5001 elements of four bytes. Captures and draws share it, so putBlock51 takes its own
// capture before its loop.
std::vector<std::uint8_t> smearBlock(5001 * 4);

// Runs a block benchmark with the given row code, and chooses the one the machine would take
// again afterwards; a processor without the code skips the benchmark.
class RowCodeChoice {
 public:
  RowCodeChoice(benchmark::State& state, drawing::BlockRowCode code)
      : chosen_(drawing::blockRowCode()) {
    // After the error the timed loop does not run, but the destructor still restores the earlier
    // code.
    if (!drawing::chooseBlockRowCode(code)) state.SkipWithError("not on this processor");
  }
  ~RowCodeChoice() { drawing::chooseBlockRowCode(chosen_); }

 private:
  drawing::BlockRowCode chosen_;
};

void getBlock51(benchmark::State& state, drawing::BlockRowCode code) {
  // Has to be a named local: a temporary would put the old code back before the loop began.
  const RowCodeChoice choice(state, code);
  testing_support::startInMode12(testing_support::freshQuietHost());
  randomScreen();
  // 160 is a multiple of 8, so the argument is the left edge's bit position within its byte: 3
  // gives x = 163.
  const float left = static_cast<float>(160 + state.range(0));
  for (auto _ : state) {
    display::setFirstPoint(left, 100.0f);
    // Both corners belong to the block, so adding 50 makes 51 columns, and rows 100 to 150 make 51
    // rows.
    display::setSecondPoint(left + 50.0f, 150.0f);
    drawing::getBlock(drawing::BlockArray{smearBlock, 4, 0});
    benchmark::ClobberMemory();
  }
}

void putBlock51(benchmark::State& state, drawing::BlockRowCode code) {
  const RowCodeChoice choice(state, code);
  testing_support::startInMode12(testing_support::freshQuietHost());
  randomScreen();
  // The capture's alignment stays at 3 for every argument; only that of the destination varies.
  display::setFirstPoint(163.0f, 100.0f);
  display::setSecondPoint(213.0f, 150.0f);
  drawing::getBlock(drawing::BlockArray{smearBlock, 4, 0});
  const float left = static_cast<float>(240 + state.range(0));
  for (auto _ : state) {
    display::setFirstPoint(left, 200.0f);
    drawing::putBlock(drawing::BlockArray{smearBlock, 4, 0}, drawing::PutAction::Copy);
    benchmark::ClobberMemory();
  }
}

// The program's block with the code this machine takes, and with the two-plane code that
// every processor has.
void BM_GetBlock51(benchmark::State& state) {
  // Passes the code already in force, so the choice changes nothing here.
  getBlock51(state, drawing::blockRowCode());
}
BENCHMARK(BM_GetBlock51)->DenseRange(0, 7);

void BM_GetBlock51Pairs(benchmark::State& state) {
  getBlock51(state, drawing::BlockRowCode::Pairs);
}
BENCHMARK(BM_GetBlock51Pairs)->DenseRange(0, 7);

void BM_PutBlock51(benchmark::State& state) {
  putBlock51(state, drawing::blockRowCode());
}
BENCHMARK(BM_PutBlock51)->DenseRange(0, 7);

void BM_PutBlock51Pairs(benchmark::State& state) {
  putBlock51(state, drawing::BlockRowCode::Pairs);
}
BENCHMARK(BM_PutBlock51Pairs)->DenseRange(0, 7);

}  // namespace
