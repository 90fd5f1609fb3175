// The frame pacer, driven by a host loop on a clock of the test's own: frames that take a set
// time to draw, looks after pollsPerLook() frames, waits that end exactly when asked.
#include "host/shared/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using host::FramePacer;
using host::PaceClock;
using namespace std::chrono_literals;

struct Paced {
  std::uint64_t frames = 0;
  int waits = 0;
  // The most frames drawn ahead of their time: drawn before the moment they are due.
  std::uint64_t mostAhead = 0;
};

// A host that draws for `length`, each frame taking `perFrame`, as the window host does.
Paced drive(FramePacer& pacer, PaceClock::time_point start, PaceClock::duration length,
            PaceClock::duration perFrame) {
  Paced run;
  PaceClock::time_point now = start;
  std::uint64_t polls = 0;
  const double rate = pacer.rate();
  while (now < start + length) {
    if (rate > 0) {
      // Frame n is due n / rate after the start (give or take the clock's nanosecond).
      const double dueNow =
          std::floor(std::chrono::duration<double>(now - start).count() * rate + 1e-3) + 1;
      const double ahead = static_cast<double>(run.frames + 1) - dueNow;
      if (ahead > static_cast<double>(run.mostAhead)) {
        run.mostAhead = static_cast<std::uint64_t>(ahead);
      }
    }
    now += perFrame;
    ++run.frames;
    if (++polls < pacer.pollsPerLook()) continue;
    const PaceClock::time_point due = pacer.framesDrawn(polls, now);
    polls = 0;
    if (due > now) {
      now = due;
      ++run.waits;
    }
    pacer.drawingResumes(now);
  }
  return run;
}

struct Case {
  const char* name;
  double rate;
  PaceClock::duration perFrame;
  PaceClock::duration batches;
  // What ten seconds of it must show.
  std::uint64_t fewestFrames, mostFrames;
  int mostWaits;
  std::uint64_t mostAhead;
};

class FramePacing : public testing::TestWithParam<Case> {};

TEST_P(FramePacing, KeepsTheRateWithAsFewWaitsAsAsked) {
  const Case& c = GetParam();
  const PaceClock::time_point start{};
  FramePacer pacer(c.rate, start);
  pacer.setBatchInterval(c.batches);
  const Paced run = drive(pacer, start, 10s, c.perFrame);
  EXPECT_GE(run.frames, c.fewestFrames);
  EXPECT_LE(run.frames, c.mostFrames);
  EXPECT_LE(run.waits, c.mostWaits);
  EXPECT_LE(run.mostAhead, c.mostAhead);
}

constexpr PaceClock::duration kWindowBatches = std::chrono::microseconds(8334);

INSTANTIATE_TEST_SUITE_P(
    Rates, FramePacing,
    testing::Values(
        // Without batches, a wait before every frame at the window's default speed.
        Case{"OneWaitAFrame", 1000, 3us, 0s, 10'000, 10'001, 10'000, 0},
        // In the window's batches: 120 waits a second, never a frame before its time, and at
        // the end at most a batch behind.
        Case{"InBatches", 1000, 3us, kWindowBatches, 9'991, 10'001, 1'200, 0},
        Case{"InBatchesSlowFrames", 1000, 400us, kWindowBatches, 9'991, 10'001, 1'200, 0},
        Case{"InBatchesFast", 100'000, 3us, kWindowBatches, 999'166, 1'000'001, 1'200, 0},
        // Frames further apart than a batch: each its own wait, at its own time.
        Case{"InBatchesSlowRate", 10, 3us, kWindowBatches, 100, 100, 100, 0},
        Case{"InBatchesSixty", 60, 3us, kWindowBatches, 600, 600, 600, 0},
        // No cap: no wait, batches or not.
        Case{"NoCap", 0, 3us, 0s, 3'333'333, 3'333'334, 0, 0},
        Case{"NoCapInBatches", 0, 3us, kWindowBatches, 3'333'333, 3'333'334, 0, 0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Without batches the pacer is as it always was: a look every frame at 1,000 a second, the
// next frame due a millisecond after the one before.
TEST(FramePacer, WithoutBatchesGivesEachFramesOwnTime) {
  const PaceClock::time_point start{};
  FramePacer pacer(1000, start);
  EXPECT_EQ(pacer.framesDrawn(1, start + 10us), start + 1ms);
  EXPECT_EQ(pacer.pollsPerLook(), 1u);
  pacer.drawingResumes(start + 1ms);
  EXPECT_EQ(pacer.framesDrawn(1, start + 1ms + 10us), start + 2ms);
  EXPECT_EQ(pacer.pollsPerLook(), 1u);
}

// In batches the first wait lasts a batch.
TEST(FramePacer, InBatchesTheFirstWaitLastsABatch) {
  const PaceClock::time_point start{};
  FramePacer pacer(1000, start);
  pacer.setBatchInterval(8ms);
  EXPECT_EQ(pacer.framesDrawn(1, start + 10us), start + 8ms);
}

// A stop (a pause) starts the count afresh, and the batches with it.
TEST(FramePacer, ARestartStartsTheBatchesAfresh) {
  const PaceClock::time_point start{};
  FramePacer pacer(1000, start);
  pacer.setBatchInterval(8ms);
  pacer.framesDrawn(1, start + 10us);
  const PaceClock::time_point later = start + 5s;
  pacer.restart(later);
  EXPECT_EQ(pacer.framesDrawn(1, later + 10us), later + 8ms);
}

}  // namespace
