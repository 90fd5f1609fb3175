#include "smear/smear_program.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "display/point_handover.h"
#include "fake_host.h"
#include "numeric/numeric_state.h"
#include "numeric/single.h"
#include "numeric/software_extended_real.h"
#include "numeric/trigonometry.h"
#include "platform/vga.h"
#include "program/startup.h"
#include "smear/frames_ahead.h"

namespace {

using testing_support::exitStatusOf;
using testing_support::FakeHost;

// Both arithmetics, each on one processor and with a second one that makes the frames'
// arithmetic ahead.
constexpr std::pair<bool, bool> kArithmeticsAndProcessors[] = {
    {false, false}, {true, false}, {false, true}, {true, true}};

// Run the program until the key typed before the poll `frames` ends it; give the records.
std::vector<smear::FrameRecord> runFrames(FakeHost& host, std::uint64_t frames) {
  platform::MachineConfig config;
  host.recordFrames = true;
  testing_support::powerOn(host, config);
  host.pollKeys = {{frames, 0x011B}};
  EXPECT_EQ(exitStatusOf([] { program::startProgram(); }), 0);
  return host.frames;
}

TEST(SmearProgram, TheFirstTwoFrames) {
  FakeHost host;
  const auto frames = runFrames(host, 2);
  ASSERT_EQ(frames.size(), 2u);
  const smear::FrameRecord& f = frames[0];
  EXPECT_FLOAT_EQ(f.phase[0], 0.070554756f);
  EXPECT_FLOAT_EQ(f.phase[1], 0.053342402f);
  EXPECT_FLOAT_EQ(f.phase[2], 0.057951864f);
  EXPECT_FLOAT_EQ(f.phase[3], 0.028956247f);
  EXPECT_FLOAT_EQ(f.ampY, 199.50241f);
  EXPECT_FLOAT_EQ(f.ampX, 199.71553f);
  EXPECT_FLOAT_EQ(f.blobX, 205.78221f);
  EXPECT_FLOAT_EQ(f.blobY, 399.1675f);
  EXPECT_FLOAT_EQ(f.blobColor, 4.52922f);
  EXPECT_EQ(f.color, 5);
  EXPECT_FLOAT_EQ(f.radius, 8.747401f);
  EXPECT_EQ(f.r, 9);
  EXPECT_EQ(f.blockLeft, 206);
  EXPECT_EQ(f.blockTop, 399);
  EXPECT_EQ(f.blockWidth, 51);
  EXPECT_EQ(f.blockHeight, 51);
  EXPECT_FLOAT_EQ(f.targetX, 225.68324f);
  EXPECT_FLOAT_EQ(f.targetY, 397.01892f);
  EXPECT_EQ(f.drawX, 226);
  EXPECT_EQ(f.drawY, 397);

  const smear::FrameRecord& g = frames[1];
  EXPECT_FLOAT_EQ(g.blobX, 219.7721f);
  EXPECT_FLOAT_EQ(g.blobY, 397.54736f);
  EXPECT_EQ(g.blockLeft, 220);
  EXPECT_EQ(g.blockTop, 398);
  EXPECT_FLOAT_EQ(g.blobColor, 0.68029135f);
  EXPECT_EQ(g.color, 1);
  EXPECT_FLOAT_EQ(g.radius, 5.140327f);
  EXPECT_FLOAT_EQ(g.targetX, 239.37439f);
  EXPECT_FLOAT_EQ(g.targetY, 393.79324f);
  EXPECT_EQ(g.drawX, 239);
  EXPECT_EQ(g.drawY, 394);
}

// Every frame of a long run keeps the value ranges the drawing relies on, and the captured block
// is 51 pixels square except where a corner's Single sum lands exactly on a half.
TEST(SmearProgram, ALongRunStaysInItsRanges) {
  FakeHost host;
  const auto frames = runFrames(host, 300000);
  ASSERT_EQ(frames.size(), 300000u);
  float previous[4] = {0, 0, 0, 0};
  int odd = 0;
  for (const smear::FrameRecord& f : frames) {
    for (int i = 0; i < 4; ++i) {
      ASSERT_GE(f.phase[i], previous[i]);
      previous[i] = f.phase[i];
    }
    ASSERT_TRUE(f.ampX >= 0 && f.ampX <= 200 && f.ampY >= 0 && f.ampY <= 200);
    ASSERT_TRUE(f.blobX >= 0 && f.blobX <= 400 && f.blobY >= 0 && f.blobY <= 400);
    ASSERT_TRUE(f.targetX >= 0 && f.targetX <= 400 && f.targetY >= 0 && f.targetY <= 400);
    ASSERT_TRUE(f.radius >= 1 && f.radius < 11);
    ASSERT_TRUE(f.blobColor >= 0 && f.blobColor < 15);
    ASSERT_TRUE(f.color >= 0 && f.color <= 15);
    ASSERT_EQ(f.blockLeft, display::pixelCoordinate(f.blobX));
    ASSERT_EQ(f.blockTop, display::pixelCoordinate(f.blobY));
    for (auto [near, size] :
         {std::pair{f.blobX, f.blockWidth}, std::pair{f.blobY, f.blockHeight}}) {
      const float far = near + 50.0f;
      const bool farOnHalf = far - std::floor(far) == 0.5f;
      const bool nearOnHalf = near - std::floor(near) == 0.5f;
      if (size != 51) {
        ++odd;
        ASSERT_TRUE(farOnHalf && !nearOnHalf) << near;
        ASSERT_TRUE(size == 50 || size == 52);
      } else if (farOnHalf && !nearOnHalf) {
        // A tie that rounds both ways alike keeps 51.
        ASSERT_EQ(display::pixelCoordinate(far) - display::pixelCoordinate(near), 50);
      }
    }
  }
  std::printf("%d block sides of 50 or 52 pixels in %zu frames\n", odd, frames.size());
}

// A frame computes the formulas of its steps whichever way it takes: its six sines and cosines
// all at once (phases from 2^-40 to 2^30) or one at a time where each step needs them (here
// phases above 2^30, which sine and cosine still take). The expected values are the formulas
// evaluated call by call in the software arithmetic, which gives the coprocessor's bits. The
// phases, or the random numbers alone, are changed between the frames: the second frame's
// arithmetic, made while the first one drew, is then not its own.
TEST(SmearProgram, BothWaysThroughAFrameGiveTheValuesOfItsFormulas) {
  using R = numeric::SoftwareExtendedReal;
  const auto wide = [](float f) { return R::fromSingle(f); };
  const struct {
    const char* what;
    std::optional<std::array<float, 4>> phases;  // none: the first frame's left as they are
    std::optional<std::uint32_t> randomState;
  } cases[] = {
      {"all at once", std::array{3.0f, 100.5f, 0.7f, 12.25f}, {}},
      {"one at a time", std::array{1.5e9f, 1.2e9f, 2.0e9f, 1.1e9f}, {}},
      {"the random numbers moved on", {}, 0x2468AC},
  };
  for (const auto& [software, second] : kArithmeticsAndProcessors) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (software ? ", software arithmetic" : "") +
                   (second ? ", two processors" : ""));
      FakeHost host;
      platform::MachineConfig config;
      host.recordFrames = true;
      host.secondProcessor = second;
      if (software) config.environment = {"NO87=1"};
      testing_support::powerOn(host, config);
      host.pollKeys = {{2, 0x011B}};
      std::uint32_t randomState = 0;
      std::array<float, 4> phases{};
      host.onPoll = [&] {
        if (host.polls != 1) return;
        if (c.phases) smear::state.phase = *c.phases;
        if (c.randomState) numeric::state.randomState = *c.randomState;
        phases = smear::state.phase;
        randomState = numeric::state.randomState;
      };
      ASSERT_EQ(exitStatusOf([] { program::startProgram(); }), 0);
      ASSERT_EQ(host.frames.size(), 2u);
      const auto random = [&] {
        randomState = (randomState * 0xFD43FD + 0xC39EC3) & 0xFFFFFF;
        return wide(static_cast<float>(randomState) * 0x1p-24f);
      };
      std::array<float, 4> p;
      for (int i = 0; i < 4; ++i) p[i] = toSingle(random() * wide(0.1f) + wide(phases[i]));
      const float ampY = toSingle(absoluteValue(numeric::cosine(wide(p[0])) * wide(200)));
      const float ampX = toSingle(absoluteValue(numeric::cosine(wide(p[1])) * wide(200)));
      const float expected[] = {
          p[0],
          p[1],
          p[2],
          p[3],
          ampY,
          ampX,
          toSingle(numeric::sine(wide(p[3])) * wide(ampX) + wide(200)),
          toSingle(numeric::cosine(wide(p[2])) * wide(ampY) + wide(200)),
          toSingle(random() * wide(15)),
          toSingle(random() * wide(10) + wide(1)),
          toSingle(numeric::sine(wide(p[3]) + wide(0.1f)) * wide(ampX) + wide(200)),
          toSingle(numeric::cosine(wide(p[2]) + wide(0.1f)) * wide(ampY) + wide(200)),
      };
      const smear::FrameRecord& r = host.frames[1];
      const float seen[] = {r.phase[0], r.phase[1], r.phase[2],  r.phase[3], r.ampY,    r.ampX,
                            r.blobX,    r.blobY,    r.blobColor, r.radius,   r.targetX, r.targetY};
      for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(numeric::bitsOf(seen[i]), numeric::bitsOf(expected[i])) << "value " << i;
      }
    }
  }
}

TEST(SmearProgram, SourceEqualsTheBlobCentreBitForBit) {
  FakeHost host;
  platform::MachineConfig config;
  host.recordFrames = true;
  testing_support::powerOn(host, config);
  host.onPoll = [] {
    ASSERT_EQ(numeric::bitsOf(smear::state.sourceX), numeric::bitsOf(smear::state.blobX));
    ASSERT_EQ(numeric::bitsOf(smear::state.sourceY), numeric::bitsOf(smear::state.blobY));
  };
  host.pollKeys = {{20000, 0x011B}};
  EXPECT_EQ(exitStatusOf([] { program::startProgram(); }), 0);
  EXPECT_EQ(smear::state.frames, 20000u);
}

// A failure in a frame's arithmetic is raised at its own call site, after exactly the drawing
// that comes before it in the frame and none that comes after, on either arithmetic. After the
// first frame the screen is cleared and one phase is set to a value that makes the second
// frame fail.
TEST(SmearProgram, AFailingFrameRaisesItsErrorAfterTheDrawingBeforeIt) {
  float signalling;
  const std::uint32_t signallingBits = 0x7FA00000;
  std::memcpy(&signalling, &signallingBits, 4);
  const struct {
    const char* what;
    int phase;
    float value;
    int status;
    const char* report;
    bool filled;  // the second frame's disc is drawn and filled, and no block is moved
  } cases[] = {
      {"cosine of an infinite phase", 0, std::numeric_limits<float>::infinity(), 5,
       "Illegal function call in module BRUMI    at address 1000:0058", false},
      {"sine of a phase past 2^31 once 0.1 further on", 3, 0x1p31f, 5,
       "Illegal function call in module BRUMI    at address 1000:00A4", true},
      {"cosine likewise", 2, 0x1p31f, 5,
       "Illegal function call in module BRUMI    at address 1000:0058", true},
      {"a signalling NaN in a phase's sum", 1, signalling, 6,
       "Overflow in module BRUMI    at address 1000:0031", false},
  };
  for (const auto& [software, second] : kArithmeticsAndProcessors) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (software ? ", software arithmetic" : "") +
                   (second ? ", two processors" : ""));
      FakeHost host;
      platform::MachineConfig config;
      host.secondProcessor = second;
      if (software) config.environment = {"NO87=1"};
      testing_support::powerOnReportingToStream(host, config);
      host.onPoll = [&] {
        for (auto& plane : platform::pc.vga.planes) plane.fill(0);
        smear::state.phase[c.phase] = c.value;
      };
      int painted = 0;
      int centre = -1;
      host.onEnding = [&] {
        const auto& planes = platform::pc.vga.planes;
        for (int y = 0; y < 480; ++y) {
          for (int x = 0; x < 640; ++x) painted += platform::pixelOf(planes, x, y) != 0;
        }
        centre = platform::pixelOf(planes, display::pixelCoordinate(smear::state.blobX),
                                   display::pixelCoordinate(smear::state.blobY));
      };
      EXPECT_EQ(exitStatusOf([] { program::startProgram(); }), c.status);
      EXPECT_NE(host.output.find(c.report), std::string::npos) << host.output;
      EXPECT_EQ(smear::state.frames, 1u);
      if (c.filled) {
        // The disc alone: r pixels each way, no copy of its block further on.
        const float r = std::round(smear::state.radius);
        EXPECT_EQ(centre, static_cast<int>(std::nearbyint(smear::state.blobColor)));
        EXPECT_GT(painted, 0);
        EXPECT_LE(painted, (2 * r + 1) * (2 * r + 1));
      } else {
        EXPECT_EQ(painted, 0);
      }
    }
  }
}

}  // namespace

namespace {

// With a second processor, a frame takes the arithmetic made there only where it was made from
// the loop's own phases, random state and arithmetic, and the loop makes the others itself:
// frame for frame, the records are those of one processor. The run waits at its first poll
// until many frames are made ahead, which are then taken; after that the variables are changed
// under them.
TEST(SmearProgram, FramesMadeAheadAreTakenOnlyWhereTheyAreTheLoopsOwn) {
  const struct {
    const char* what;
    void (*change)();
  } cases[] = {
      {"a phase a unit further on",
       [] { smear::state.phase[0] = std::nextafter(smear::state.phase[0], 1.0f); }},
      {"the random numbers moved on", [] { numeric::state.randomState ^= 0x10; }},
      {"phases past 2^30, where frames made ahead never stand",
       [] {
         smear::state.phase = {1.5e9f, 1.2e9f, 2.0e9f, 1.1e9f};
       }},
  };
  constexpr std::uint64_t kFrames = 400, kChangedAt = 150;
  for (const bool software : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (software ? ", software arithmetic" : ""));
      std::vector<smear::FrameRecord> records[2];
      smear::framesAhead::Counts counts;
      bool lent = false;  // not where no thread is to be had (a web page)
      for (const bool second : {false, true}) {
        FakeHost host;
        platform::MachineConfig config;
        host.recordFrames = true;
        host.secondProcessor = second;
        if (software) config.environment = {"NO87=1"};
        testing_support::powerOn(host, config);
        host.pollKeys = {{kFrames, 0x011B}};
        host.onPoll = [&] {
          if (host.polls == 1 && second) {
            lent = smear::framesAhead::running();
            while (lent && smear::framesAhead::madeAndWaiting() < kChangedAt) {
              std::this_thread::yield();
            }
          }
          if (host.polls == kChangedAt) c.change();
        };
        ASSERT_EQ(exitStatusOf([] { program::startProgram(); }), 0);
        if (second) counts = smear::framesAhead::counts();
        records[second] = host.frames;
      }
      ASSERT_EQ(records[0].size(), kFrames);
      ASSERT_EQ(records[1].size(), kFrames);
      for (std::uint64_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(std::memcmp(&records[0][i], &records[1][i], sizeof(smear::FrameRecord)), 0)
            << "frame " << i + 1;
      }
      if (!lent) continue;
      // The frames waited for were taken; the first and the one after the change were not.
      EXPECT_GE(counts.taken, kChangedAt - 2);
      EXPECT_GE(counts.madeHere, 2u);
      EXPECT_EQ(counts.taken + counts.madeHere, kFrames);
    }
  }
}

}  // namespace
