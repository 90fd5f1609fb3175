#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "display/point_handover.h"
#include "drawing/block_transfer.h"
#include "drawing/circle.h"
#include "drawing/paint.h"
#include "drawing_testing.h"
#include "numeric/hardware_extended_real.h"
#include "numeric/rounding.h"
#include "program/startup.h"
#include "smear/smear_program.h"

namespace {

using drawing_testing::Planes;
using drawing_testing::ScreenKeepingHost;

constexpr int kFrames = 10000;

// Each frame is drawn by the program, then drawn again here step by step from the same
// starting picture and the values the frame left behind, so that the fill can be checked on
// its own: it must paint exactly the 4-connected region of pixels not of the paint colour
// around the centre, as a plain flood fill finds it. The replayed frame must end in the
// program's picture.
TEST(PictureTest, EveryFillPaintsTheRegionAroundItsCentre) {
  ScreenKeepingHost host;
  testing_support::startInMode12(host);
  auto before = std::make_unique<Planes>();
  auto drawn = std::make_unique<Planes>();
  auto outlined = std::make_unique<Planes>();
  auto expected = std::make_unique<Planes>();
  std::vector<std::uint8_t> block(5001 * 4);
  int differing = 0;
  int empty = 0;
  std::size_t largest = 0;
  for (int frame = 1; frame <= kFrames; ++frame) {
    *before = drawing_testing::screen();
    smear::drawFrame();
    *drawn = drawing_testing::screen();
    const smear::SmearState& s = smear::state;

    drawing_testing::screen() = *before;
    const std::int16_t color =
        numeric::roundToInteger(numeric::HardwareExtendedReal::fromSingle(s.blobColor));
    display::setFirstPoint(s.blobX, s.blobY);
    drawing::drawCircle(s.radius, color);
    *outlined = drawing_testing::screen();
    display::setFirstPoint(s.blobX, s.blobY);
    drawing::paintRegion(color, -1);

    const drawing_testing::PixelSet region = drawing_testing::floodRegion(
        *outlined, display::pixelCoordinate(s.blobX), display::pixelCoordinate(s.blobY), color);
    *expected = *outlined;
    for (auto [x, y] : region) drawing_testing::setPixelOf(*expected, x, y, color);
    if (drawing_testing::screen() != *expected) {
      ++differing;
      ADD_FAILURE() << "frame " << frame << ": the fill differs from the flood fill";
    }
    if (region.empty()) ++empty;
    largest = std::max(largest, region.size());

    display::setFirstPoint(s.sourceX, s.sourceY);
    display::setSecondPoint(s.sourceX + 50.0f, s.sourceY + 50.0f);
    drawing::getBlock(drawing::BlockArray{block, 4, 0});
    display::setFirstPoint(s.targetX, s.targetY);
    drawing::putBlock(drawing::BlockArray{block, 4, 0}, drawing::PutAction::Copy);
    ASSERT_TRUE(drawing_testing::screen() == *drawn) << "frame " << frame << " replayed";
    if (differing > 5) break;
  }
  std::printf(
      "%d fills checked against a flood fill: %d differed, %d painted nothing, "
      "the largest painted %zu pixels\n",
      kFrames, differing, empty, largest);
  EXPECT_EQ(differing, 0);
}

// The frames drawn one by one above are the frames of the program itself.
TEST(PictureTest, DrawnFramesMatchTheProgramsPicture) {
  constexpr std::uint64_t kProgramFrames = 3000;
  ScreenKeepingHost host;
  testing_support::powerOn(host);
  host.pollKeys = {{kProgramFrames, 0x011B}};  // Esc before the last frame's poll returns
  EXPECT_EQ(testing_support::exitStatusOf([] { program::startProgram(); }), 0);
  EXPECT_EQ(smear::state.frames, kProgramFrames);
  auto program = std::make_unique<Planes>(host.planesAtEnding);

  testing_support::startInMode12(host);
  for (std::uint64_t i = 0; i < kProgramFrames; ++i) smear::drawFrame();
  EXPECT_TRUE(drawing_testing::screen() == *program);
  EXPECT_FALSE(drawing_testing::pixelsWithColor(0).size() == 640u * 480u) << "nothing drawn";
}

}  // namespace
