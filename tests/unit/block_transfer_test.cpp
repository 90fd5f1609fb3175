/*
 * Checks that a rectangle of the 640 by 480 screen can be got into a byte array and put back, by
 * comparing the array and the colour planes with pictures built one pixel at a time. The helpers
 * leave points pending in the shared display state, and getBlock and putBlock take their place
 * from there, so points must be set before each call. The fixture picks a row code before the
 * machine starts and puts the former one back afterwards. Later suites hold moveBlock to the
 * result of a get followed by a put, and check that a failing call ends the program with the
 * screen untouched.
 */
#include "drawing/block_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "block_model.h"
#include "display/point_handover.h"
#include "display/raster_surface.h"
#include "drawing_testing.h"

namespace {

using drawing::BlockArray;
using drawing::BlockRowCode;
using drawing::PutAction;
using drawing_testing::Planes;
using drawing_testing::ScreenKeepingHost;
using Bytes = std::vector<std::uint8_t>;
using testing_support::exitStatusOf;

// Every test runs with each row code this processor has, against the same pixel-by-pixel
// pictures, so that both give the same bytes.
class BlockTest : public ::testing::TestWithParam<BlockRowCode> {
 protected:
  // chooseBlockRowCode returns false when the processor lacks the code. GTEST_SKIP then leaves
  // SetUp at once, so the machine is not started and the test body does not run, but TearDown
  // still does.
  void SetUp() override {
    if (!drawing::chooseBlockRowCode(GetParam())) GTEST_SKIP() << "not on this processor";
    testing_support::startInMode12(host);
    drawing_testing::randomScreen(rng);
  }
  // The choice of row code outlives a test. Without this, a later test, above all the one that
  // asks which code was taken at start-up, could see the code chosen here.
  void TearDown() override { drawing::chooseBlockRowCode(chosen); }
  // Initialised when the fixture is built, before SetUp changes the code, so it holds the one to
  // go back to.
  const BlockRowCode chosen = drawing::blockRowCode();
  ScreenKeepingHost host;
  // A new generator with a fixed seed for each test, so that each row code meets the same screens
  // and rectangles whatever order the tests run in.
  std::mt19937 rng{1234};
};

// One-byte elements, starting at element 0. The result refers to the caller's vector and does not
// own bytes, so the vector must outlive it.
BlockArray wholeArray(Bytes& bytes) {
  return BlockArray{bytes, 1, 0};
}

// getBlock is given no coordinates: it reads the two pending points, which are therefore set right
// before it. Both corners belong to the rectangle.
void capture(int x1, int y1, int x2, int y2, const BlockArray& array) {
  display::setFirstPointIntegers(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
  display::setSecondPointIntegers(static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
  drawing::getBlock(array);
}

// The corners are inclusive, so columns 10 to 60 are 51 pixels, and the absolute difference lets
// them come in either order. The array has exactly the size of the image, with no slack that could
// hide a wrong size.
Bytes captured(int x1, int y1, int x2, int y2) {
  Bytes image(drawing::blockImageBytes(std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1));
  capture(x1, y1, x2, y2, wholeArray(image));
  return image;
}

// One point is enough, the top left corner of the target, because the width and height come from
// the first four bytes of the image.
void put(int x, int y, Bytes& image, PutAction action) {
  display::setFirstPointIntegers(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
  drawing::putBlock(wholeArray(image), action);
}

// The image of a rectangle (testing_support::writeBlockImage).
Bytes expectedImage(const Planes& planes, int left, int top, int width, int height) {
  // The size comes from the model's own function and not from drawing::blockImageBytes, so a wrong
  // size in the tested code shows up as vectors of unequal length.
  Bytes image(testing_support::blockImageBytes(width, height));
  testing_support::writeBlockImage(planes, left, top, width, height, image.data());
  return image;
}

// The screen after drawing `image` at (x, y), pixel by pixel.
Planes expectedAfterPut(const Planes& before, const Bytes& image, int x, int y, PutAction action) {
  // The model is given the action as a number, so the values of the PutAction enumerators must
  // stay in step with the ones it expects.
  Planes after = before;
  testing_support::putBlockImage(after, image.data(), x, y, static_cast<int>(action));
  return after;
}

// The image starts with width and height as words, low byte first, followed here by one byte for
// each of the four planes. The leftmost pixel is the top bit, 0x80. Colour 5 is binary 0101, so
// the planes of bits 0 and 2 are set; colour 10 is 1010 and sets the other two.
TEST_P(BlockTest, TheOneByOneImage) {
  drawing_testing::setPixel(37, 11, 5);
  EXPECT_EQ(captured(37, 11, 37, 11), (Bytes{1, 0, 1, 0, 0x80, 0x00, 0x80, 0x00}));
  drawing_testing::setPixel(37, 11, 10);
  EXPECT_EQ(captured(37, 11, 37, 11), (Bytes{1, 0, 1, 0, 0x00, 0x80, 0x00, 0x80}));
}

TEST_P(BlockTest, CaptureAtEveryBitAlignment) {
  // The widths lie on both sides of the 8, 16 and 64 pixel limits, where the number of bytes or
  // words in a row changes.
  for (int width : {1, 3, 7, 8, 9, 15, 16, 17, 51, 63, 64, 65, 100, 130, 200, 577}) {
    for (int alignment = 0; alignment < 8; ++alignment) {
      // From column 160 a width of 577 would leave the screen, so it starts at column 8 instead:
      // with alignment 7 its last column is 15 + 576 = 591.
      const int left = 8 * (width > 400 ? 1 : 20) + alignment;
      const int top = 3 + width % 50;
      EXPECT_EQ(captured(left, top, left + width - 1, top + 4),
                expectedImage(drawing_testing::screen(), left, top, width, 5))
          << "width " << width << " at x " << left;
    }
  }
}

// A row takes width / 8 bytes, rounded up, in each of four planes. For 51 by 51 pixels that is 7
// bytes, and 4 + 51 * 4 * 7 = 1432.
TEST_P(BlockTest, ImageSizeAndPadding) {
  const struct {
    int width;
    std::size_t bytes;
  } cases[] = {{51, 1432}, {8, 4 + 51 * 4 * 1}, {16, 4 + 51 * 4 * 2}, {640, 4 + 51 * 4 * 80}};
  for (const auto& c : cases) {
    EXPECT_EQ(drawing::blockImageBytes(c.width, 51), c.bytes);
    // Column 203 is bit 3 of its byte, so the rows need shifting. The full width of 640 fits at
    // column 0 alone.
    const int left = c.width == 640 ? 0 : 203;
    // The 16 extra bytes keep their pattern unless the capture writes past the image, which the
    // last check of the loop would show.
    Bytes image(c.bytes + 16, 0xA5);
    capture(left, 100, left + c.width - 1, 150, wholeArray(image));
    Bytes written(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.bytes));
    EXPECT_EQ(written, expectedImage(drawing_testing::screen(), left, 100, c.width, 51));
    EXPECT_EQ(Bytes(image.end() - 16, image.end()), Bytes(16, 0xA5)) << "past the image";
  }
  // The 51-wide block: 7 bytes per plane row, the last with 5 clear bits, on any screen.
  drawing_testing::fillScreen(15);
  const Bytes image = captured(203, 100, 253, 150);
  for (std::size_t row = 0; row < 51 * 4; ++row) {
    for (int b = 0; b < 6; ++b) ASSERT_EQ(image[4 + row * 7 + b], 0xFF);
    // Six bytes hold 48 of the 51 pixels, and the other 3 are the top bits of the seventh: 1110
    // 0000 is 0xE0. The screen is set to the right of column 253 too, so neighbouring pixels let
    // into the padding would make this byte 0xFF.
    ASSERT_EQ(image[4 + row * 7 + 6], 0xE0);
  }
}

// The image does not depend on which corners are named or in which order, but the cursor does: it
// ends at the second point as it was given, not at a sorted corner.
TEST_P(BlockTest, CornersMayBeGivenEitherWay) {
  const Bytes forward = captured(10, 20, 60, 70);
  EXPECT_EQ(display::graphicsCursor().x, 60);
  EXPECT_EQ(display::graphicsCursor().y, 70);
  EXPECT_EQ(captured(60, 70, 10, 20), forward);
  EXPECT_EQ(display::graphicsCursor().x, 10);
  EXPECT_EQ(display::graphicsCursor().y, 20);
  EXPECT_EQ(captured(10, 70, 60, 20), forward);
  EXPECT_EQ(forward, expectedImage(drawing_testing::screen(), 10, 20, 51, 51));
}

// The image keeps its full size and is not cut at the edge. Columns -20 to -1 give 20 pixels of
// colour 0 in each row, and columns -70 to 700 give an image of 771 pixels, wider than the screen,
// with zeros at both ends.
TEST_P(BlockTest, PixelsOffTheScreenReadAsColourZero) {
  const struct {
    int x1, y1, x2, y2;
  } cases[] = {{-5, -3, 20, 10},   {630, 470, 650, 490}, {-20, 100, -1, 110}, {-70, 5, 700, 6},
               {600, -40, 639, 0}, {100, 479, 180, 600}, {-9, -9, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(captured(c.x1, c.y1, c.x2, c.y2),
              expectedImage(drawing_testing::screen(), std::min(c.x1, c.x2), std::min(c.y1, c.y2),
                            std::abs(c.x2 - c.x1) + 1, std::abs(c.y2 - c.y1) + 1))
        << c.x1 << "," << c.y1;
  }
}

// Get at every source alignment, put at every target alignment: the target rectangle takes
// the source's pixels and nothing else changes. Two Xors at one place restore the screen.
TEST_P(BlockTest, GetThenPutAtEveryPairOfAlignments) {
  for (int width : {1, 5, 8, 13, 51, 64, 65, 100}) {
    for (int source = 0; source < 8; ++source) {
      for (int target = 0; target < 8; ++target) {
        drawing_testing::randomScreen(rng);
        const Planes before = drawing_testing::screen();
        // The source ends at column 186 at the latest and the target starts at 240, on other rows
        // as well, so the two never overlap and the expected picture can be copied from the old
        // one in any order.
        const int sx = 80 + source;
        const int tx = 240 + target;
        Bytes image = captured(sx, 30, sx + width - 1, 30 + 6);
        put(tx, 200, image, PutAction::Copy);
        Planes expected = before;
        // Built from screen to screen without the model's image format, so this checks the round
        // trip by itself.
        for (int j = 0; j <= 6; ++j) {
          for (int i = 0; i < width; ++i) {
            drawing_testing::setPixelOf(expected, tx + i, 200 + j,
                                        drawing_testing::pixelOf(before, sx + i, 30 + j));
          }
        }
        ASSERT_TRUE(drawing_testing::screen() == expected)
            << "width " << width << " from x " << sx << " to x " << tx;
        // A put leaves the cursor at the top left corner of the target.
        EXPECT_EQ(display::graphicsCursor().x, tx);
        EXPECT_EQ(display::graphicsCursor().y, 200);

        // The target already holds these pixels, so a second copy must change nothing, at the
        // edges of the rectangle as well.
        put(tx, 200, image, PutAction::Copy);
        ASSERT_TRUE(drawing_testing::screen() == expected) << "copy onto itself";
        // The first Xor mixes the image into untouched pixels at row 300 and the second takes it
        // out again, which works only if both touch the same bits.
        put(tx, 300, image, PutAction::Xor);
        put(tx, 300, image, PutAction::Xor);
        ASSERT_TRUE(drawing_testing::screen() == expected) << "xor twice, width " << width;
      }
    }
  }
}

TEST_P(BlockTest, EveryActionAtSeveralAlignments) {
  for (PutAction action :
       {PutAction::Or, PutAction::And, PutAction::CopyInverted, PutAction::Copy, PutAction::Xor}) {
    for (int target : {0, 3, 7, 8, 581, 589, 632, 639}) {
      // Near the right edge the width shrinks to fit: 51 at column 589, 8 at 632 and 1 at 639.
      // Each block then ends at column 639, and row 429 + 50 makes it end on the last row, 479.
      const int width = target >= 589 ? 640 - target : 51;
      Bytes image = captured(401, 17, 401 + width - 1, 17 + 50);
      // The picture is replaced after the capture, so the put has to draw from the array; the
      // source pixels are no longer on the screen.
      drawing_testing::randomScreen(rng);
      const Planes before = drawing_testing::screen();
      put(target, 429, image, action);
      ASSERT_TRUE(drawing_testing::screen() == expectedAfterPut(before, image, target, 429, action))
          << "action " << static_cast<int>(action) << " at x " << target;
    }
  }
}

// Rectangles of random size and place, on and off the screen, each captured into an array of
// exactly its size and drawn back with a random action: both match the pixel-by-pixel images.
TEST_P(BlockTest, RandomRectanglesMatchThePixelByPixelPictures) {
  const PutAction actions[] = {PutAction::Or, PutAction::And, PutAction::CopyInverted,
                               PutAction::Copy, PutAction::Xor};
  std::uniform_int_distribution<int> any(0, 1 << 20);
  for (int round = 0; round < 400; ++round) {
    if (round % 20 == 0) drawing_testing::randomScreen(rng);
    const int width = 1 + any(rng) % (round % 4 == 0 ? 140 : 66);
    // Widths run from 1 to 66, just past a 64-pixel word, and in each fourth round up to 140,
    // which takes several words.
    const int height = 1 + any(rng) % 9;
    // Every fourth rectangle may reach past an edge of the screen; the others touch one often.
    const int margin = round % 4 == 1 ? 12 : 0;
    // With a margin the range grows by that much on both sides. A width of 50 and a margin of 12
    // give columns -12 to 602, and 602 + 50 is 12 past the edge.
    const int left = any(rng) % (640 - width + 1 + 2 * margin) - margin;
    const int top =
        round % 3 == 0 ? 480 - height : any(rng) % (480 - height + 1 + 2 * margin) - margin;
    Bytes image = captured(left, top, left + width - 1, top + height - 1);
    ASSERT_EQ(image, expectedImage(drawing_testing::screen(), left, top, width, height))
        << width << " x " << height << " at " << left << "," << top;

    // Unlike a capture, a put must lie on the screen or it is refused, so no margin is used here.
    // The fixed choices make the block touch the right edge or the last row often.
    const int x = round % 5 == 0 ? 640 - width : any(rng) % (640 - width + 1);
    const int y = round % 7 == 0 ? 480 - height : any(rng) % (480 - height + 1);
    const PutAction action = actions[any(rng) % 5];
    const Planes before = drawing_testing::screen();
    put(x, y, image, action);
    ASSERT_TRUE(drawing_testing::screen() == expectedAfterPut(before, image, x, y, action))
        << width << " x " << height << " put at " << x << "," << y << " action "
        << static_cast<int>(action);
  }
}

// With a source of 0, CopyInverted sets all four planes, giving 15, And and Copy clear them, and
// Or and Xor leave the pixel as it was. The block is 21 pixels wide, so from column 100 it ends at
// 120, and 99 and 121 must keep their colour.
TEST_P(BlockTest, ActionsWithABlockOfColourZero) {
  drawing_testing::fillScreen(0);
  Bytes zeros = captured(0, 0, 20, 20);
  const struct {
    PutAction action;
    int before, after;
  } cases[] = {{PutAction::CopyInverted, 6, 15},
               {PutAction::And, 6, 0},
               {PutAction::Or, 6, 6},
               {PutAction::Xor, 9, 9},
               {PutAction::Copy, 9, 0}};
  for (const auto& c : cases) {
    drawing_testing::fillScreen(c.before);
    put(100, 100, zeros, c.action);
    EXPECT_EQ(drawing_testing::pixel(100, 100), c.after);
    EXPECT_EQ(drawing_testing::pixel(120, 120), c.after);
    EXPECT_EQ(drawing_testing::pixel(99, 100), c.before);
    EXPECT_EQ(drawing_testing::pixel(121, 120), c.before);
  }
}

// Every width that fits a screen word at every bit position within the words, near the left
// and right edges and the last row: images with stray padding bits, drawn from and into
// arrays that end with the image, with each action.
TEST_P(BlockTest, EveryWidthOfAWordAtEveryPosition) {
  const PutAction actions[] = {PutAction::Or, PutAction::And, PutAction::CopyInverted,
                               PutAction::Copy, PutAction::Xor};
  for (int width = 1; width <= 64; ++width) {
    for (int shift = 0; shift < 64; ++shift) {
      // The same shift at the left edge, in the middle and in the last 64 columns. There a width
      // of 64 fits at shift 0 alone, and the check below passes over what would cross the edge.
      const int lefts[] = {shift, 256 + shift, 576 + shift};
      for (const int left : lefts) {
        if (left + width > 640) continue;
        const int height = 1 + (width + shift) % 6;
        // A third of the blocks end on the last row. The others start at row 469 at the latest,
        // and with at most 6 rows they stay on the screen.
        const int top = (width + shift) % 3 == 0 ? 480 - height : (7 * width + shift) % 470;
        ASSERT_EQ(captured(left, top, left + width - 1, top + height - 1),
                  expectedImage(drawing_testing::screen(), left, top, width, height))
            << width << " x " << height << " at " << left << "," << top;

        Bytes image(drawing::blockImageBytes(width, height));
        // Random bytes also fill the padding at the end of each row, which a put must not draw.
        // The header is left out here and written below.
        for (std::size_t i = 4; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(rng());
        // Width and height are at most 64 and 6, so the low bytes are enough; the high bytes are
        // still 0 from the vector's construction.
        image[0] = static_cast<std::uint8_t>(width);
        image[2] = static_cast<std::uint8_t>(height);
        const int y = (top + 5 * height) % (481 - height);
        // Near the left edge the index grows by two with each shift, so a width meets all five
        // actions within five shifts.
        const PutAction action = actions[(width + shift + left) % 5];
        const Planes before = drawing_testing::screen();
        put(left, y, image, action);
        ASSERT_TRUE(drawing_testing::screen() == expectedAfterPut(before, image, left, y, action))
            << width << " x " << height << " put at " << left << "," << y << " action "
            << static_cast<int>(action);
      }
    }
  }
}

// moveBlock against getBlock, the first point and putBlock on the two-planes code: the same
// picture, array bytes, cursor, pending points and drawn box, or, where it declines, nothing
// changed at all.
class BlockMoveTest : public BlockTest {
 protected:
  // The points are floats because moveBlock declines points recorded as integers. Corners are
  // inclusive: a block 51 wide has fx = sx + 50.
  struct Move {
    float sx, sy, fx, fy;  // the pending first and second points
    float tx, ty;          // the target
    PutAction action = PutAction::Copy;
    std::size_t spare = 64;  // bytes in the array past the image
    // Element at which the image starts. Elements are one byte here, so it is also the byte
    // offset.
    std::ptrdiff_t start = 0;
  };

  // What must agree between the single call and the pair of calls. The screen and the array are
  // copies, so a later move does not alter an outcome already taken.
  struct Outcome {
    Planes screen;
    Bytes array;
    display::GraphicsCursor cursor;
    std::uint8_t firstFlags, secondFlags;
    platform::PixelBox drawn;
  };

  // Taking the drawn box also starts a new one, so this should be called once after each move: a
  // second call would not give the same box.
  static Outcome outcome(const Bytes& array) {
    return Outcome{drawing_testing::screen(),        array,
                   display::graphicsCursor(),        display::state.firstPoint.flags,
                   display::state.secondPoint.flags, platform::pc.vga.takeDrawn()};
  }

  static void expectSame(const Outcome& a, const Outcome& b, const std::string& what) {
    // EXPECT_TRUE on the comparison keeps a mismatch from printing whole planes of bytes.
    EXPECT_TRUE(a.screen == b.screen) << what << ": the picture";
    EXPECT_EQ(a.array, b.array) << what << ": the array";
    EXPECT_EQ(a.cursor.x, b.cursor.x) << what;
    EXPECT_EQ(a.cursor.y, b.cursor.y) << what;
    EXPECT_EQ(a.firstFlags, b.firstFlags) << what;
    EXPECT_EQ(a.secondFlags, b.secondFlags) << what;
    EXPECT_EQ(std::tie(a.drawn.left, a.drawn.top, a.drawn.right, a.drawn.bottom),
              std::tie(b.drawn.left, b.drawn.top, b.drawn.right, b.drawn.bottom))
        << what << ": the drawn box";
  }

  // Whether moveBlock made the move; either way, the outcome is checked.
  bool check(const Move& m, const std::string& what) {
    const int width = static_cast<int>(std::abs(m.fx - m.sx)) + 1;
    const int height = static_cast<int>(std::abs(m.fy - m.sy)) + 1;
    Bytes array(static_cast<std::size_t>(m.start) + drawing::blockImageBytes(width, height) +
                m.spare);
    // Random contents show any byte that is written or left alone by one way and not by the other,
    // in the padding and the spare bytes too.
    for (auto& byte : array) byte = static_cast<std::uint8_t>(rng());
    const BlockArray blockArray{array, 1, m.start};
    const Planes before = drawing_testing::screen();
    const Bytes arrayBefore = array;
    // Run before each measurement, since a move may use up the points. The drawn box is taken last
    // and dropped, so the next outcome holds just what the move itself drew.
    const auto points = [&] {
      display::setFirstPoint(m.sx, m.sy);
      display::setSecondPoint(m.fx, m.fy);
      platform::pc.vga.takeDrawn();
    };

    points();
    // The state with the points set and nothing moved, which is what a declined move must leave
    // behind. Setting the points may itself change the cursor or flags, so it cannot be taken
    // earlier.
    const Outcome untouched = outcome(array);
    points();
    const bool moved = drawing::moveBlock(blockArray, m.tx, m.ty, m.action);
    const Outcome oneCall = outcome(array);
    if (!moved) {
      expectSame(oneCall, untouched, what + ", declined");
      return false;
    }

    // Screen and array go back to what they were, so that the two calls start from the same pixels
    // and bytes as the single call did.
    drawing_testing::screen() = before;
    array = arrayBefore;
    // The two calls run on the Pairs code whatever code is being tested, which gives one common
    // reference. The tested code must be chosen again before returning, for the next check.
    drawing::chooseBlockRowCode(BlockRowCode::Pairs);
    points();
    drawing::getBlock(blockArray);
    // The target goes in after the get, because the get needs the first point for its source
    // corner. It is a float here too, so both ways must round it alike.
    display::setFirstPoint(m.tx, m.ty);
    drawing::putBlock(blockArray, m.action);
    drawing::chooseBlockRowCode(GetParam());
    expectSame(oneCall, outcome(array), what);
    return true;
  }
};

std::string described(float sx, float sy, float tx, float ty, PutAction action) {
  return "from " + std::to_string(sx) + "," + std::to_string(sy) + " to " + std::to_string(tx) +
         "," + std::to_string(ty) + " action " + std::to_string(static_cast<int>(action));
}

TEST_P(BlockMoveTest, EveryOverlapAndActionAsTheTwoCallsLeaveIt) {
  // On the Pairs code moveBlock is expected to decline each case, and then the checks show that it
  // left everything unchanged.
  const bool wide = GetParam() != BlockRowCode::Pairs;
  // The cases mark the limits of what one call takes. The width must be 41 to 64, and a row,
  // counted from the byte it starts in, must fit 64 pixels. Column 61 is bit 5 of its byte and 5 +
  // 41 = 46 fits; column 101 is also bit 5, but 5 + 60 = 65 is one too many. The overlapping cases
  // move in each direction, where a wrong row order would read pixels already overwritten.
  const struct {
    const char* name;
    float sx, sy, w, h, tx, ty;
    bool oneCall;
  } cases[] = {
      {"disjoint", 100, 100, 51, 51, 300, 200, wide},
      {"identical", 100, 100, 51, 51, 100, 100, wide},
      {"one row down", 100, 100, 51, 51, 100, 101, wide},
      {"one row up", 100, 100, 51, 51, 100, 99, wide},
      {"one pixel left", 100, 100, 51, 51, 99, 100, wide},
      {"one pixel right", 100, 100, 51, 51, 101, 100, wide},
      {"down and right", 100, 100, 51, 51, 120, 125, wide},
      {"up and left", 100, 100, 51, 51, 80, 75, wide},
      {"down and left", 100, 100, 51, 51, 93, 130, wide},
      {"up and right", 100, 100, 51, 51, 131, 70, wide},
      {"half a block down", 300, 200, 51, 51, 305, 225, wide},
      {"from the bottom right corner", 589, 429, 51, 51, 0, 0, wide},
      {"to the bottom right corner", 0, 0, 51, 51, 589, 429, wide},
      {"the bottom rows, one up", 200, 429, 51, 51, 203, 428, wide},
      {"a row", 17, 479, 51, 1, 18, 479, wide},
      {"the narrowest", 61, 40, 41, 30, 70, 45, wide},
      {"a whole word", 128, 40, 64, 30, 192, 41, wide},
      {"a word of the last column", 576, 400, 64, 80, 576, 399, wide},
      {"too narrow", 61, 40, 40, 30, 70, 45, false},
      {"wider than a word", 64, 40, 65, 30, 64, 45, false},
      {"a source row over two words", 101, 40, 60, 30, 64, 45, false},
      {"a target row over two words", 64, 40, 60, 30, 101, 45, false},
      {"off the screen's right edge", 600, 40, 51, 30, 10, 10, false},
      {"the target off the bottom", 10, 10, 51, 30, 10, 460, false},
      {"the target left of the screen", 10, 10, 51, 30, -1, 10, false},
      {"the target too far out to round", 10, 10, 51, 30, 4.0e9f, 10, false},
  };
  for (const auto& c : cases) {
    for (PutAction action : {PutAction::Or, PutAction::And, PutAction::CopyInverted,
                             PutAction::Copy, PutAction::Xor}) {
      drawing_testing::randomScreen(rng);
      const Move m{c.sx, c.sy, c.sx + c.w - 1, c.sy + c.h - 1, c.tx, c.ty, action};
      EXPECT_EQ(check(m, c.name), c.oneCall) << c.name;
    }
  }
}

TEST_P(BlockMoveTest, WhatItTakesOfTheArrayAndThePoints) {
  const bool wide = GetParam() != BlockRowCode::Pairs;
  Move m{150, 100, 200, 150, 160, 110};
  EXPECT_EQ(check(m, "with room"), wide);
  // Four bytes past the image are the least moveBlock accepts: the 1432-byte image needs an array
  // of 1436. With fewer it declines, although the two calls would need no spare bytes.
  m.spare = 4;
  EXPECT_EQ(check(m, "4 bytes to spare"), wide);
  m.spare = 3;
  EXPECT_FALSE(check(m, "3 bytes to spare"));
  m.spare = 0;
  EXPECT_FALSE(check(m, "no bytes to spare"));
  m.spare = 4;
  m.start = 13;
  EXPECT_EQ(check(m, "from element 13"), wide);
  // A whole new Move also sets the spare bytes back to 64 and the start to 0.
  m = Move{200, 150, 150, 100, 160, 110};
  EXPECT_EQ(check(m, "corners the other way"), wide);
  // Ties go to the even number: 150.5 becomes 150, 99.5 becomes 100 and 109.5 becomes 110, which
  // is the same move as the first one above.
  m = Move{150.5f, 99.5f, 200.5f, 149.5f, 160.5f, 109.5f};
  EXPECT_EQ(check(m, "halves, rounded to even"), wide);
  m.action = static_cast<PutAction>(5);
  EXPECT_FALSE(check(m, "an unknown action"));

  // Points as integers, or relative, are the calls' own.
  Bytes array(2000);
  // The array has room for the 1432-byte image and the 4 spare bytes, so it is the kind of the
  // points that makes both calls decline.
  display::setFirstPointIntegers(150, 100);
  display::setSecondPointIntegers(200, 150);
  EXPECT_FALSE(drawing::moveBlock(wholeArray(array), 160, 110, PutAction::Copy));
  display::setFirstPointRelative(5, 5);
  display::setSecondPoint(200, 150);
  EXPECT_FALSE(drawing::moveBlock(wholeArray(array), 160, 110, PutAction::Copy));
}

TEST_P(BlockMoveTest, TheViewportsOriginAndClip) {
  const bool wide = GetParam() != BlockRowCode::Pairs;
  // The clip covers columns 20 to 400 and rows 10 to 300, and 7 and 3 are added to the points
  // given.
  display::state.viewport = display::Viewport{20, 400, 10, 300, 7, 3};
  EXPECT_EQ(check(Move{100, 100, 150, 150, 110, 90}, "inside, moved by the origin"), wide);
  // The far corner lands exactly on the limit: 343 + 7 + 50 = 400 and 247 + 3 + 50 = 300. One
  // column more, as in the next check, is declined.
  EXPECT_EQ(check(Move{100, 100, 150, 150, 343, 247}, "at the clip's corner"), wide);
  EXPECT_FALSE(check(Move{100, 100, 150, 150, 344, 247}, "past the clip"));
  // putBlock holds only the far corner to the clip, and the near one to the screen.
  EXPECT_EQ(check(Move{100, 100, 150, 150, 6, 90}, "left of the clip"), wide);
  // Here the near corner is at column -8 + 7 = -1. The check before it had 6 + 7 = 13, outside the
  // clip but still on the screen.
  EXPECT_FALSE(check(Move{100, 100, 150, 150, -8, 90}, "left of the screen"));
  EXPECT_EQ(check(Move{100, 100, 150, 150, 13, 7}, "at the clip's top left"), wide);
}

// Rectangles of random width around the ones it takes, moved a little (overlapping) or
// anywhere, with random actions and spare bytes.
TEST_P(BlockMoveTest, RandomMovesAsTheTwoCallsLeaveThem) {
  std::uniform_int_distribution<int> any(0, 1 << 20);
  int moved = 0;
  for (int round = 0; round < 1500; ++round) {
    if (round % 50 == 0) drawing_testing::randomScreen(rng);
    // Widths 38 to 66 reach past both limits, 41 and 64, so rounds of both kinds occur.
    const int width = 38 + any(rng) % 29;
    const int height = 1 + any(rng) % 64;
    const int left = any(rng) % (640 - width + 1);
    const int top = any(rng) % (480 - height + 1);
    int x = any(rng) % (640 - width + 1);
    int y = any(rng) % (480 - height + 1);
    // Two rounds in three move by at most 20 pixels each way, which makes overlaps common. The
    // clamp keeps the target on the screen.
    if (round % 3 != 0) {
      x = std::clamp(left + any(rng) % 41 - 20, 0, 640 - width);
      y = std::clamp(top + any(rng) % 41 - 20, 0, 480 - height);
    }
    // Initialisers in braces are evaluated from left to right, so the action and the spare bytes
    // are drawn from the generator in a fixed order.
    Move m{static_cast<float>(left),
           static_cast<float>(top),
           static_cast<float>(left + width - 1),
           static_cast<float>(top + height - 1),
           static_cast<float>(x),
           static_cast<float>(y),
           static_cast<PutAction>(any(rng) % 5),
           static_cast<std::size_t>(any(rng) % 8)};
    if (round % 2 == 0) std::swap(m.sx, m.fx);
    moved += check(m, std::to_string(width) + " x " + std::to_string(height) + " " +
                          described(m.sx, m.sy, m.tx, m.ty, m.action))
                 ? 1
                 : 0;
    // One failed round ends the test, before the rest repeat the same messages.
    if (HasFailure()) return;
  }
  if (GetParam() != BlockRowCode::Pairs) {
    // A moveBlock that declined each round would pass all the comparisons above, so a fair share
    // of the 1500 moves must really be made.
    EXPECT_GT(moved, 300);
  }
}

// A failing call must leave the array and the screen as they were.
class BlockErrorTest : public BlockTest {
 protected:
  // The machine starts anew for each case, so nothing is left over from a program that has ended.
  // The screen is compared as the host kept it when the ending began, since the ending itself may
  // change it. If the body returns normally the status is -1, so a missing error fails too.
  void expectError(int error, const std::function<void()>& body) {
    testing_support::startInMode12(host);
    drawing_testing::randomScreen(rng);
    const Planes before = drawing_testing::screen();
    host.output.clear();
    EXPECT_EQ(exitStatusOf(body), error);
    EXPECT_TRUE(host.planesAtEnding == before) << "the screen changed";
  }
};

TEST_P(BlockErrorTest, AnArrayExactlyBigEnoughAndOneByteShort) {
  Bytes exact(1432, 0xA5);
  capture(100, 100, 150, 150, wholeArray(exact));
  EXPECT_EQ(exact, expectedImage(drawing_testing::screen(), 100, 100, 51, 51));

  Bytes short_(1431, 0xA5);
  expectError(5, [&] { capture(100, 100, 150, 150, wholeArray(short_)); });
  // Not even the header may have been written: the size must be checked before the first byte is
  // stored.
  EXPECT_EQ(short_, Bytes(1431, 0xA5));
  EXPECT_NE(host.output.find("Illegal function call"), std::string::npos);
}

TEST_P(BlockErrorTest, TheStartElement) {
  // 25 four-byte elements: the image at element 2 starts at byte 8.
  Bytes storage(100, 0xA5);
  // A 3 by 3 image takes 4 + 3 * 4 * 1 = 16 bytes, so it fills bytes 8 to 23 of the 100.
  capture(3, 4, 5, 6, BlockArray{storage, 4, 2});
  const Bytes image = expectedImage(drawing_testing::screen(), 3, 4, 3, 3);
  EXPECT_EQ(Bytes(storage.begin(), storage.begin() + 8), Bytes(8, 0xA5));
  EXPECT_EQ(Bytes(storage.begin() + 8, storage.begin() + 8 + 16), image);

  // Element 25 is just past the last one and still counts as a place, with no bytes left, so it
  // gives error 5; beyond that, or below 0, the error is 9. Element 22 starts at byte 88 and
  // leaves 12 bytes of the 16 needed.
  const struct {
    std::ptrdiff_t element;
    int error;
  } cases[] = {{25, 5}, {26, 9}, {-1, 9}, {1000000, 9}, {24, 5}, {22, 5}};
  for (const auto& c : cases) {
    std::fill(storage.begin(), storage.end(), 0xA5);
    expectError(c.error, [&] { capture(3, 4, 5, 6, BlockArray{storage, 4, c.element}); });
    EXPECT_EQ(storage, Bytes(100, 0xA5)) << "element " << c.element;
    // The array holds just the fill pattern here, so where a header can be read its width is
    // 0xA5A5, negative as a signed word. That is error 5 as well.
    expectError(c.error == 9 ? 9 : 5, [&] {
      display::setFirstPoint(0, 0);
      drawing::putBlock(BlockArray{storage, 4, c.element}, PutAction::Copy);
    });
  }
  // An array without storage has no bytes at all.
  expectError(5, [] { capture(3, 4, 5, 6, BlockArray{}); });
  expectError(5, [] {
    display::setFirstPoint(0, 0);
    drawing::putBlock(BlockArray{}, PutAction::Copy);
  });
}

TEST_P(BlockErrorTest, PutBlockFitsTheScreenOrDrawsNothing) {
  Bytes image = captured(0, 0, 50, 50);
  const Planes before = drawing_testing::screen();
  put(589, 429, image, PutAction::Copy);
  EXPECT_TRUE(drawing_testing::screen() ==
              expectedAfterPut(before, image, 589, 429, PutAction::Copy));
  // 590 + 50 is 640 and 430 + 50 is 480, each one past the last column or row. Nothing is clipped:
  // a block that does not fit is refused whole.
  const std::pair<int, int> outside[] = {{590, 429}, {589, 430}, {-1, 0},
                                         {0, -1},    {700, 0},   {-32768, 5}};
  for (const auto& [x, y] : outside) {
    // Copies: lambdas cannot capture structured bindings on every compiler (clang 14).
    const int atX = x, atY = y;
    expectError(5, [&] { put(atX, atY, image, PutAction::Copy); });
    // The cursor has moved to the refused place even though nothing was drawn.
    EXPECT_EQ(display::graphicsCursor().x, x);
  }
}

TEST_P(BlockErrorTest, TheHeaderWords) {
  // The words have their low byte first: 0x40, 0x9C is 0x9C40, or 40000. Of the negative widths
  // listed, -32768 alone gives error 6 and the others give 5.
  const struct {
    std::uint8_t header[4];
    int error;
  } cases[] = {
      {{0, 0, 1, 0}, 5},        // width 0
      {{1, 0, 0, 0}, 5},        // height 0
      {{0x00, 0x80, 1, 0}, 6},  // width 32768
      {{0x40, 0x9C, 1, 0}, 5},  // width 40000: negative as a signed word
      {{0xFF, 0xFF, 1, 0}, 5},  // width -1
      {{1, 0, 0xFF, 0xFF}, 5},  // height 65535
  };
  for (const auto& c : cases) {
    Bytes image(64, 0);
    std::copy(std::begin(c.header), std::end(c.header), image.begin());
    expectError(c.error, [&] { put(10, 10, image, PutAction::Copy); });
  }
}

TEST_P(BlockErrorTest, AnImagePastTheEndOfTheArrayIsRefused) {
  Bytes image = captured(0, 0, 50, 50);
  // One byte short of the size its header asks for. The cuts below leave a header without pixels,
  // then too few bytes for the header itself.
  Bytes cut(image.begin(), image.end() - 1);
  expectError(5, [&] { put(10, 10, cut, PutAction::Copy); });
  Bytes headerOnly(image.begin(), image.begin() + 4);
  expectError(5, [&] { put(10, 10, headerOnly, PutAction::Copy); });
  Bytes halfHeader(image.begin(), image.begin() + 3);
  expectError(5, [&] { put(10, 10, halfHeader, PutAction::Copy); });
  // An image that ends exactly at the end of the array is drawn.
  testing_support::startInMode12(host);
  drawing_testing::randomScreen(rng);
  const Planes before = drawing_testing::screen();
  put(10, 10, image, PutAction::Xor);
  EXPECT_TRUE(drawing_testing::screen() == expectedAfterPut(before, image, 10, 10, PutAction::Xor));
}

TEST_P(BlockErrorTest, AnUnknownActionIsRefused) {
  Bytes image = captured(0, 0, 50, 50);
  // The actions are numbered 0 to 4, so 5 is the first number that names none.
  expectError(5, [&] { put(10, 10, image, static_cast<PutAction>(5)); });
}

// A processor that has AVX-512 draws with it, one that has only AVX2 with that.
TEST(BlockRowCodes, TheWidestCodeTheProcessorHasIsTakenAtStartUp) {
  // Read before the calls below change it. This relies on each earlier test having put the row
  // code back.
  const BlockRowCode taken = drawing::blockRowCode();
  const bool avx512 = drawing::chooseBlockRowCode(BlockRowCode::Avx512);
  const bool avx2 = drawing::chooseBlockRowCode(BlockRowCode::Avx2);
  // This test has no fixture to restore the code, so it does so itself, before the check.
  drawing::chooseBlockRowCode(taken);
  EXPECT_EQ(taken, avx512 ? BlockRowCode::Avx512 : avx2 ? BlockRowCode::Avx2 : BlockRowCode::Pairs);
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores and wants no duplicates. A new row code needs its own case, or it would share the
// name Pairs.
std::string rowCodeName(const ::testing::TestParamInfo<BlockRowCode>& info) {
  switch (info.param) {
    case BlockRowCode::Avx512:
      return "Avx512";
    case BlockRowCode::Avx2:
      return "Avx2";
    default:
      return "Pairs";
  }
}

// A derived fixture is a suite of its own and needs its own instantiation. Codes the processor
// lacks are listed all the same and are skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(RowCodes, BlockTest,
                         ::testing::Values(BlockRowCode::Pairs, BlockRowCode::Avx2,
                                           BlockRowCode::Avx512),
                         rowCodeName);
INSTANTIATE_TEST_SUITE_P(RowCodes, BlockMoveTest,
                         ::testing::Values(BlockRowCode::Pairs, BlockRowCode::Avx2,
                                           BlockRowCode::Avx512),
                         rowCodeName);
INSTANTIATE_TEST_SUITE_P(RowCodes, BlockErrorTest,
                         ::testing::Values(BlockRowCode::Pairs, BlockRowCode::Avx2,
                                           BlockRowCode::Avx512),
                         rowCodeName);

}  // namespace
