#include "drawing/paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "display/point_handover.h"
#include "display/raster_surface.h"
#include "drawing/circle.h"
#include "drawing/detail/bit_parallel_fill.h"
#include "drawing/detail/clip_box.h"
#include "drawing/detail/paint_words.h"
#include "drawing_testing.h"
#include "numeric/string_value.h"
#include "paint_model.h"

namespace {

using drawing_testing::Pixel;
using drawing_testing::PixelSet;
using drawing_testing::Planes;
using drawing_testing::ScreenKeepingHost;
using drawing_testing::setPixel;
using testing_support::exitStatusOf;
using ModelFill = testing_support::PaintModel<Planes>;
using ModelTile = testing_support::PaintTile;

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::startInMode12(host); }

  // Paint from (x, y) and give the pixels that changed.
  PixelSet paintAt(int x, int y, std::int16_t paint, std::int16_t border = -1) {
    const Planes before = drawing_testing::screen();
    display::setFirstPointIntegers(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    drawing::paintRegion(paint, border);
    return drawing_testing::differences(before, drawing_testing::screen());
  }

  ScreenKeepingHost host;
};

TEST_F(PaintTest, ARightOverhangLeadsBackAroundTheEndOfTheRow) {
  for (int x = 0; x < 640; ++x) {
    setPixel(x, 99, 5);
    setPixel(x, 102, 5);
  }
  for (int x = 611; x <= 638; ++x) setPixel(x, 100, 5);
  setPixel(599, 100, 5);
  setPixel(599, 101, 5);
  const PixelSet painted = paintAt(605, 100, 5);
  PixelSet expected;
  for (int x = 600; x <= 610; ++x) expected.insert({x, 100});
  expected.insert({639, 100});
  for (int x = 600; x <= 639; ++x) expected.insert({x, 101});
  EXPECT_EQ(painted, expected);
}

// The fill moves only horizontally and vertically, so a ring whose pixels touch only at their
// corners holds it.
TEST_F(PaintTest, ADiagonalRingContainsTheFill) {
  PixelSet inside;
  for (int dy = -6; dy <= 6; ++dy) {
    for (int dx = -6; dx <= 6; ++dx) {
      const int d = std::abs(dx) + std::abs(dy);
      if (d == 6) setPixel(200 + dx, 150 + dy, 4);
      if (d < 6) inside.insert({200 + dx, 150 + dy});
    }
  }
  EXPECT_EQ(paintAt(200, 150, 4), inside);
}

TEST_F(PaintTest, AnEmptyScreenIsPaintedToItsEdges) {
  const PixelSet painted = paintAt(17, 400, 3);
  EXPECT_EQ(painted.size(), 640u * 480u);
  EXPECT_EQ(drawing_testing::pixel(0, 0), 3);
  EXPECT_EQ(drawing_testing::pixel(639, 479), 3);
}

TEST_F(PaintTest, AStartPixelOfThePaintColourPaintsNothing) {
  drawing_testing::fillScreen(2);
  setPixel(300, 200, 6);
  EXPECT_TRUE(paintAt(300, 200, 6).empty());
}

TEST_F(PaintTest, AStartOutsideTheViewportPaintsNothing) {
  for (auto [x, y] : {Pixel{-1, 5}, Pixel{640, 5}, Pixel{5, 480}, Pixel{5, -1}, Pixel{-300, -9}}) {
    EXPECT_TRUE(paintAt(x, y, 6).empty());
    EXPECT_EQ(display::graphicsCursor().x, x);
    EXPECT_EQ(display::graphicsCursor().y, y);
  }
}

TEST_F(PaintTest, ColoursFollowTheDrawingColourRuleWithoutErrors) {
  const struct {
    std::int16_t paint, border;
    int painted;
    std::size_t count;
  } cases[] =
      {
          {20, -1, 15, 19 * 19},      {-7, -1, 15, 19 * 19}, {-1, -1, 15, 19 * 19},
          {3, 20, 3, 19 * 19},        {3, -7, 3, 19 * 19},   {3, 271, 3, 19 * 19},
          {0x0102, -1, 2, 640 * 480},  // the box is no border for colour 2
      };
  for (const auto& c : cases) {
    drawing_testing::fillScreen(0);
    for (int i = 0; i <= 20; ++i) {  // a box of colour 15
      setPixel(100 + i, 100, 15);
      setPixel(100 + i, 120, 15);
      setPixel(100, 100 + i, 15);
      setPixel(120, 100 + i, 15);
    }
    const PixelSet painted = paintAt(110, 110, c.paint, c.border);
    EXPECT_EQ(painted.size(), c.count) << "paint " << c.paint << " border " << c.border;
    for (auto [x, y] : painted) ASSERT_EQ(drawing_testing::pixel(x, y), c.painted);
  }
}

TEST_F(PaintTest, ARadiusOneOutlineHoldsOnlyItsCentre) {
  display::setFirstPoint(50, 60);
  drawing::drawCircle(1.0f, 7);
  EXPECT_EQ(paintAt(50, 60, 7), (PixelSet{{50, 60}}));
}

// The disc drawn in one pass paints what the outline and then the fill from its centre paint,
// and leaves the cursor and the drawing colour as they leave them; where it cannot, it changes
// nothing and says so. On screens of random pixels (small areas within the outline) and of two
// colours (large ones, and outlines over pixels of their own colour), with centres anywhere,
// radii from 0 to past the largest it takes, colours out of range and circle options.
TEST_F(PaintTest, TheDiscInOnePassPaintsWhatTheOutlineAndTheFillPaint) {
  std::mt19937 rng(99);
  int inOnePass = 0;
  constexpr int kCases = 3000;
  for (int i = 0; i < kCases; ++i) {
    SCOPED_TRACE(i);
    if (i % 2 == 0) {
      drawing_testing::randomScreen(rng);
    } else {
      for (auto& plane : drawing_testing::screen()) {
        for (int b = 0; b < platform::Vga::kPlaneBytes; ++b) {
          plane[b] = static_cast<std::uint8_t>(rng() & rng() & 0x11);
        }
      }
    }
    const float x = static_cast<float>(rng() % 680) - 20.0f;
    const float y = static_cast<float>(rng() % 520) - 20.0f;
    const float radius = static_cast<float>(rng() % 60) * 0.5f;
    const std::int16_t color = static_cast<std::int16_t>(rng() % 18) - 1;
    const bool aspect = rng() % 20 == 0;
    const Planes before = drawing_testing::screen();

    display::setFirstPoint(x, y);
    if (aspect) drawing::setCircleAspect(0.5f);
    drawing::drawCircle(radius, color);
    display::setFirstPoint(x, y);
    drawing::paintRegion(color, -1);
    const Planes twoCalls = drawing_testing::screen();
    const display::GraphicsCursor cursor = display::state.graphicsCursor;
    const int drawColor = display::state.drawColor;

    drawing_testing::screen() = before;
    display::setFirstPoint(x, y);
    if (aspect) drawing::setCircleAspect(0.5f);
    if (drawing::drawDisc(radius, color)) {
      ++inOnePass;
      EXPECT_FALSE(aspect);
    } else {
      EXPECT_TRUE(drawing_testing::screen() == before);
      drawing::drawCircle(radius, color);
      display::setFirstPoint(x, y);
      drawing::paintRegion(color, -1);
    }
    ASSERT_TRUE(drawing_testing::screen() == twoCalls)
        << x << ", " << y << " radius " << radius << " colour " << color;
    EXPECT_EQ(display::state.graphicsCursor.x, cursor.x);
    EXPECT_EQ(display::state.graphicsCursor.y, cursor.y);
    EXPECT_EQ(display::state.drawColor, drawColor);
  }
  // Most of them: those inside the screen, of a colour from 0 to 15, up to radius 24.
  EXPECT_GT(inOnePass, kCases / 2);
}

TEST_F(PaintTest, TooLittleFreeStringStorageIsOutOfMemory) {
  // 26 free bytes are refused before the start point is looked at.
  for (auto [x, y] : {Pixel{10, 10}, Pixel{-10, 10}}) {
    testing_support::startInMode12(host, 26);
    display::setFirstPointIntegers(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    host.output.clear();
    EXPECT_EQ(exitStatusOf([] { drawing::paintRegion(4, -1); }), 7);
    EXPECT_NE(host.output.find("Out of memory"), std::string::npos);
    EXPECT_TRUE(host.planesAtEnding == Planes{});
    EXPECT_EQ(display::graphicsCursor().x, x);
  }
  // The disc in one pass leaves it to the two calls, the outline and then the error.
  testing_support::startInMode12(host, 26);
  display::setFirstPointIntegers(100, 100);
  EXPECT_FALSE(drawing::drawDisc(5.0f, 4));
  EXPECT_TRUE(drawing_testing::screen() == Planes{});

  // 27 bytes hold one entry: the start span's downward entry fills it.
  testing_support::startInMode12(host, 27);
  display::setFirstPoint(50, 60);
  drawing::drawCircle(1.0f, 7);
  EXPECT_EQ(paintAt(50, 60, 7), (PixelSet{{50, 60}}));

  testing_support::startInMode12(host, 27);
  for (int x = 0; x < 640; ++x) setPixel(x, 300, 7);  // nothing to paint below row 299's run
  display::setFirstPointIntegers(40, 299);
  EXPECT_EQ(exitStatusOf([] { drawing::paintRegion(7, -1); }), 7);
  // The run above was painted when it was found, and could not be queued.
  for (int x = 0; x < 640; ++x) {
    ASSERT_EQ(drawing_testing::pixelOf(host.planesAtEnding, x, 299), 7);
    ASSERT_EQ(drawing_testing::pixelOf(host.planesAtEnding, x, 298), 7);
  }
  EXPECT_EQ(drawing_testing::pixelOf(host.planesAtEnding, 40, 297), 0);
}

// The tile and background of a ModelTile as the strings paintTile takes.
std::string tileBytes(const ModelTile& tile, std::size_t length) {
  std::string bytes;
  for (const auto& row : tile.rows) bytes.append(row.begin(), row.end());
  return bytes.substr(0, length);
}

// The free block's bytes once the model's entries have gone through a ring of `capacity`.
std::vector<std::uint8_t> ringOf(std::vector<std::uint8_t> block,
                                 const std::vector<ModelFill::Entry>& queued,
                                 std::size_t capacity) {
  for (std::size_t i = 0; i < queued.size(); ++i) {
    const ModelFill::Entry& e = queued[i];
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(e.x),
                                  static_cast<std::uint8_t>(e.x >> 8),
                                  static_cast<std::uint8_t>(e.y),
                                  static_cast<std::uint8_t>(e.y >> 8),
                                  static_cast<std::uint8_t>(e.n),
                                  static_cast<std::uint8_t>(e.n >> 8),
                                  static_cast<std::uint8_t>(e.up ? 0 : 1),
                                  static_cast<std::uint8_t>(e.tileRow),
                                  0};
    std::copy(std::begin(bytes), std::end(bytes), block.begin() + 9 * (i % capacity));
  }
  return block;
}

// Random screens of few colours, random starts, P equal to B and not: the fill paints what the
// model paints, fits a queue of exactly the model's deepest, and runs out with one entry less.
// A mode-12 machine whose string storage leaves room for `entries` entries of the fill's
// queue, with the viewport `clip`, the screen `start` and the first point at (sx, sy).
void prepareFill(ScreenKeepingHost& host, std::size_t entries, const drawing::ClipBox& clip,
                 const Planes& start, int sx, int sy) {
  testing_support::startInMode12(host, std::max<std::size_t>(27, 11 + 9 * entries));
  display::state.viewport = display::Viewport{static_cast<std::int16_t>(clip.xMin),
                                              static_cast<std::int16_t>(clip.xMax),
                                              static_cast<std::int16_t>(clip.yMin),
                                              static_cast<std::int16_t>(clip.yMax),
                                              0,
                                              0};
  drawing_testing::screen() = start;
  display::setFirstPointIntegers(static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy));
}

TEST_F(PaintTest, TheFillPaintsWhatTheAlgorithmPaintsAndQueuesAsDeep) {
  std::mt19937 rng(99);
  const drawing::ClipBox viewports[] = {
      {0, 639, 0, 479}, {37, 300, 11, 200}, {0, 63, 0, 479}, {64, 575, 100, 100}};
  int compared = 0;  // rounds whose queue needed two entries or more
  for (int round = 0; round < 240; ++round) {
    const drawing::ClipBox clip = viewports[round % 4];
    const int border = static_cast<int>(rng() % 16);
    const int paint = round % 3 == 0 ? border : static_cast<int>(rng() % 16);
    const int borderShare = 25 + static_cast<int>(rng() % 20);  // percent of border pixels
    const int paintShare = static_cast<int>(rng() % 20);
    testing_support::startInMode12(host);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int roll = static_cast<int>(rng() % 100);
        setPixel(x, y,
                 roll < borderShare                ? border
                 : roll < borderShare + paintShare ? paint
                                                   : static_cast<int>(rng() % 16));
      }
    }
    // A start off the border colour, so that most rounds have a region to fill.
    int sx = 0;
    int sy = 0;
    for (int tries = 0; tries < 20; ++tries) {
      sx = clip.xMin + static_cast<int>(rng() % (clip.xMax - clip.xMin + 1));
      sy = clip.yMin + static_cast<int>(rng() % (clip.yMax - clip.yMin + 1));
      if (drawing_testing::pixel(sx, sy) != border) break;
    }
    const Planes start = drawing_testing::screen();
    Planes expected = start;
    ModelFill model(expected, paint, border, clip);
    model.run(sx, sy);
    if (paint == border) {
      const PixelSet region = drawing_testing::floodRegion(start, sx, sy, paint, clip.xMin,
                                                           clip.xMax, clip.yMin, clip.yMax);
      ASSERT_EQ(drawing_testing::differences(start, expected), region)
          << "the model, round " << round;
    }

    const auto fill = [&](std::size_t entries) {
      prepareFill(host, entries, clip, start, sx, sy);
      return exitStatusOf([&] {
        drawing::paintRegion(static_cast<std::int16_t>(paint), static_cast<std::int16_t>(border));
      });
    };
    ASSERT_EQ(fill(model.deepest), -1) << "round " << round;
    ASSERT_TRUE(drawing_testing::screen() == expected) << "round " << round;
    if (model.deepest >= 2) {
      ASSERT_EQ(fill(model.deepest - 1), 7) << "round " << round;
      ++compared;
    }
  }
  EXPECT_GT(compared, 150);
}

// The fill against the model on screens that lead it down every path: runs reaching over
// several words and along the edges of the viewport and of the screen, outlines drawn as the
// program draws them with pixels of their colour inside, P equal to B and not. Besides the
// pixels, with a queue of exactly the model's deepest the free block ends up holding the
// model's entries in ring order, unless the fill needed no queue; with one entry less the fill
// runs out where the model does, leaving the screen as the model had it then.
TEST_F(PaintTest, TheFillMatchesTheAlgorithmOnLongRunsOutlinesAndEdges) {
  std::mt19937 rng(2024);
  const auto roll = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const drawing::ClipBox viewports[] = {
      {0, 639, 0, 479}, {0, 639, 0, 479}, {63, 576, 1, 478}, {64, 575, 200, 260}, {5, 130, 0, 90}};
  for (int round = 0; round < 150; ++round) {
    const drawing::ClipBox clip = viewports[round % 5];
    const int border = roll(16);
    const int paint = round % 4 == 3 ? roll(16) : border;
    testing_support::startInMode12(host);
    int sx = clip.xMin + roll(clip.xMax - clip.xMin + 1);
    int sy = clip.yMin + roll(clip.yMax - clip.yMin + 1);
    switch (round % 3) {
      case 0: {  // streaks of a few colours with sparse border pixels: long runs
        const int density = 1 + roll(6);
        for (int y = 0; y < 480; ++y) {
          int c = roll(3) == 0 ? paint : roll(16);
          for (int x = 0; x < 640; ++x) {
            if (roll(40) == 0) c = roll(3) == 0 ? paint : roll(16);
            setPixel(x, y, roll(100) < density ? border : c);
          }
        }
        if (round % 6 == 0) {  // from a corner of the screen
          sx = roll(2) == 0 ? clip.xMin : clip.xMax;
          sy = roll(2) == 0 ? clip.yMin : clip.yMax;
        }
        break;
      }
      case 1: {  // rectangles of random colours, some of the border colour
        for (int i = 0; i < 60; ++i) {
          const int x0 = roll(640), y0 = roll(480), w = 1 + roll(200), h = 1 + roll(120);
          const int c = roll(4) == 0 ? border : roll(16);
          for (int y = y0; y < std::min(480, y0 + h); ++y) {
            for (int x = x0; x < std::min(640, x0 + w); ++x) setPixel(x, y, c);
          }
        }
        break;
      }
      default: {  // outlines as the program draws them, over earlier ones, filled from the centre
        drawing_testing::randomScreen(rng);
        for (int i = 0; i < 6; ++i) {
          sx = roll(640);
          sy = roll(480);
          display::setFirstPointIntegers(static_cast<std::int16_t>(sx),
                                         static_cast<std::int16_t>(sy));
          drawing::drawCircle(static_cast<float>(roll(40)), static_cast<std::int16_t>(border));
        }
        sx = std::clamp(sx, clip.xMin, clip.xMax);
        sy = std::clamp(sy, clip.yMin, clip.yMax);
        break;
      }
    }
    const Planes start = drawing_testing::screen();
    Planes expected = start;
    ModelFill model(expected, paint, border, clip);
    model.run(sx, sy);

    // Fill from the start screen with a queue of `entries`; give the exit status and the
    // free block's bytes before and after.
    std::vector<std::uint8_t> blockBefore, blockAfter;
    const auto fill = [&](std::size_t entries) {
      prepareFill(host, entries, clip, start, sx, sy);
      const std::span<std::uint8_t> block = numeric::compactAndTakeFreeBlock();
      blockBefore.assign(block.begin(), block.end());
      const int status = exitStatusOf([&] {
        drawing::paintRegion(static_cast<std::int16_t>(paint), static_cast<std::int16_t>(border));
      });
      blockAfter.assign(block.begin(), block.end());
      return status;
    };

    const std::size_t capacity = std::max<std::size_t>(1, model.deepest);
    ASSERT_EQ(fill(capacity), -1) << "round " << round;
    ASSERT_TRUE(drawing_testing::screen() == expected) << "round " << round;
    const std::vector<std::uint8_t> ring = ringOf(blockBefore, model.queued, capacity);
    // The fill of a small area bounded by the paint colour uses no queue: it leaves the block
    // as it was.
    if (paint != border || blockAfter != blockBefore) {
      ASSERT_EQ(blockAfter, ring) << "round " << round;
    }

    if (model.deepest >= 2) {
      Planes atError = start;
      ModelFill capped(atError, paint, border, clip, model.deepest - 1);
      EXPECT_THROW(capped.run(sx, sy), ModelFill::QueueFull);
      ASSERT_EQ(fill(model.deepest - 1), 7) << "round " << round;
      ASSERT_TRUE(host.planesAtEnding == atError) << "round " << round;
    }
  }
}

// The pixels whose colour differs between two pictures, looking only at the bytes that differ.
PixelSet changedPixels(const Planes& a, const Planes& b) {
  PixelSet changed;
  for (int i = 0; i < platform::Vga::kPlaneBytes; ++i) {
    if (a[0][i] == b[0][i] && a[1][i] == b[1][i] && a[2][i] == b[2][i] && a[3][i] == b[3][i]) {
      continue;
    }
    const int y = i / platform::Vga::kBytesPerPlaneRow,
              x0 = i % platform::Vga::kBytesPerPlaneRow * 8;
    for (int x = x0; x < x0 + 8; ++x) {
      if (drawing_testing::pixelOf(a, x, y) != drawing_testing::pixelOf(b, x, y)) {
        changed.insert({x, y});
      }
    }
  }
  return changed;
}

// The runs a set of pixels makes, row by row.
int runsOf(const PixelSet& pixels) {
  int runs = 0;
  for (auto [x, y] : pixels) runs += pixels.count({x - 1, y}) == 0 ? 1 : 0;
  return runs;
}

// Discs as the program fills them, with earlier pixels of their colour inside, on clear and on
// random screens, and areas that reach past the word column of the start or need more of the
// queue than the fill of a small area may take. That fill paints what the queue fill paints,
// or gives the area back having changed nothing, exactly when the area reaches an end of the
// column where the viewport goes on, or when 3 runs - 2 entries would not fit the queue: no
// fill ever queues more than that. Through paintRegion, the fill paints what the model paints
// and runs out of memory where it does.
TEST_F(PaintTest, TheFillOfASmallAreaPaintsWhatTheQueueFillPaints) {
  std::mt19937 rng(7);
  const auto roll = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int taken = 0, reachedPastColumn = 0, queueTooSmall = 0, atColumnEnd = 0;
  for (int round = 0; round < 300; ++round) {
    testing_support::startInMode12(host);
    if (round % 2 == 0) drawing_testing::randomScreen(rng);
    const int paint = roll(16);
    const int cx = round % 5 == 0 ? roll(640) : roll(401);
    const int cy = round % 5 == 1 ? roll(480) : roll(401);
    // Larger discs now and then, and often where the viewport ends at the column's ends.
    const bool large = round % 6 == 0 || (round % 4 >= 2 && roll(2) == 0);
    const int r = large ? 12 + roll(30) : 1 + roll(11);
    display::setFirstPointIntegers(static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cy));
    drawing::drawCircle(static_cast<float>(r), static_cast<std::int16_t>(paint));
    const int obstacles = roll(3) == 0 ? 0 : roll(r * r + 1);
    for (int i = 0; i < obstacles; ++i) {
      const int x = cx - r + roll(2 * r + 1), y = cy - r + roll(2 * r + 1);
      if (x >= 0 && x < 640 && y >= 0 && y < 480) setPixel(x, y, paint);
    }
    if (round % 9 == 4) {  // a way out of the disc along the centre row
      for (int x = cx + 1; x <= std::min(639, cx + r + 1); ++x) setPixel(x, cy, (paint + 1) % 16);
    }

    // The word column of the start, and a viewport around the start: the whole screen, any
    // box, or one ending at an end of the column.
    const drawing::PaintWords words(static_cast<display::ColorIndex>(paint),
                                    static_cast<display::ColorIndex>(paint), cx);
    const int origin = words.origin();
    const int columnLeft = origin + 64 * ((cx - origin) >> 6), columnRight = columnLeft + 63;
    drawing::ClipBox clip{0, 639, 0, 479};
    switch (round % 4) {
      case 1:
        clip = {roll(cx + 1), cx + roll(640 - cx), roll(cy + 1), cy + roll(480 - cy)};
        break;
      case 2:
        clip.xMin = std::max(0, columnLeft);
        clip.xMax = std::min(639, roll(2) == 0 ? columnRight : columnRight + 1 + roll(20));
        break;
      case 3:
        clip.xMin = std::max(0, roll(2) == 0 ? columnLeft : columnLeft - 1 - roll(20));
        clip.xMax = std::min(639, columnRight);
        clip.yMin = std::max(0, cy - roll(12));
        break;
      default:
        break;
    }

    const Planes start = drawing_testing::screen();
    Planes expected = start;
    ModelFill model(expected, paint, paint, clip);
    model.run(cx, cy);
    const PixelSet region = changedPixels(start, expected);
    const int runs = runsOf(region);
    if (runs > 0) {
      ASSERT_LE(model.queued.size(), static_cast<std::size_t>(3 * runs - 2)) << "round " << round;
    }
    bool reachesOpenEnd = false, reachesColumnEnd = false;
    for (auto [x, y] : region) {
      reachesColumnEnd = reachesColumnEnd || x == columnLeft || x == columnRight;
      reachesOpenEnd = reachesOpenEnd || (x == columnLeft && clip.xMin < columnLeft) ||
                       (x == columnRight && clip.xMax > columnRight);
    }
    // Queues the model runs out of, just fits, and that the small fill must refuse or may take.
    const std::size_t capacities[] = {model.deepest - 1,
                                      model.deepest,
                                      static_cast<std::size_t>(3 * runs - 3),
                                      static_cast<std::size_t>(3 * runs - 2),
                                      3000,
                                      3000};
    // At most what the string storage can lend.
    const std::size_t capacity = std::clamp<std::size_t>(capacities[roll(6)], 1, 5000);
    const bool fits = !reachesOpenEnd && static_cast<std::size_t>(3 * runs - 2) <= capacity;

    // The small fill by itself.
    drawing_testing::screen() = start;
    const drawing::FillBounds bounds{origin, clip.xMin - origin, clip.xMax - origin, clip.yMin,
                                     clip.yMax};
    const bool took = drawing::fillSmallArea(words, bounds, capacity, cx - origin, cy);
    ASSERT_EQ(took, region.empty() || fits) << "round " << round;
    ASSERT_TRUE(drawing_testing::screen() == (took ? expected : start)) << "round " << round;
    if (!region.empty()) {
      taken += took ? 1 : 0;
      reachedPastColumn += reachesOpenEnd ? 1 : 0;
      queueTooSmall += !reachesOpenEnd && !fits ? 1 : 0;
      atColumnEnd += took && reachesColumnEnd ? 1 : 0;
    }

    // The whole fill, with a queue of that capacity.
    Planes atEnd = start;
    ModelFill capped(atEnd, paint, paint, clip, capacity);
    bool runsOut = false;
    try {
      capped.run(cx, cy);
    } catch (const ModelFill::QueueFull&) {
      runsOut = true;
    }
    prepareFill(host, capacity, clip, start, cx, cy);
    const int status =
        exitStatusOf([&] { drawing::paintRegion(static_cast<std::int16_t>(paint), -1); });
    ASSERT_EQ(status, runsOut ? 7 : -1) << "round " << round;
    ASSERT_TRUE((runsOut ? host.planesAtEnding : drawing_testing::screen()) == atEnd)
        << "round " << round;
  }
  std::printf("taken %d past %d queue %d atEnd %d\n", taken, reachedPastColumn, queueTooSmall,
              atColumnEnd);
  EXPECT_GT(taken, 80);
  EXPECT_GT(reachedPastColumn, 25);
  EXPECT_GT(queueTooSmall, 50);
  EXPECT_GT(atColumnEnd, 8);
}

// The first word of the screen's first row starts before the planes: discs cut off by the top
// left corner, on a random picture, take their rows from row 0 on as the queue fill does.
TEST_F(PaintTest, DiscsCutOffByTheTopLeftCornerPaintWhatTheQueueFillPaints) {
  std::mt19937 rng(3);
  for (int cx = 0; cx <= 40; cx += 5) {
    for (int cy = 0; cy <= 6; cy += 3) {
      testing_support::startInMode12(host);
      drawing_testing::randomScreen(rng);
      const int paint = static_cast<int>(rng() % 16);
      display::setFirstPointIntegers(static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cy));
      drawing::drawCircle(9.0f, static_cast<std::int16_t>(paint));
      Planes expected = drawing_testing::screen();
      ModelFill(expected, paint, paint, {0, 639, 0, 479}).run(cx, cy);
      paintAt(cx, cy, static_cast<std::int16_t>(paint));
      ASSERT_TRUE(drawing_testing::screen() == expected) << cx << ", " << cy;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The tiled form.

// Paint from (x, y) with a tile and give the pixels that changed.
PixelSet paintTileAt(int x, int y, const std::string& tile, std::int16_t border,
                     const std::optional<std::string>& background = std::nullopt) {
  const Planes before = drawing_testing::screen();
  display::setFirstPointIntegers(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
  std::optional<numeric::StringValue> backgroundValue;
  if (background) backgroundValue = numeric::literalString(*background);
  drawing::paintTile(numeric::literalString(tile), border, backgroundValue);
  return drawing_testing::differences(before, drawing_testing::screen());
}

// Row 0 of this tile is colour 5 in the left half of every 8 pixels and 2 in the right half;
// row 1 is colour 0, which a cleared screen already shows. The pattern lies on the screen's
// rows: even rows take row 0, odd rows row 1.
const std::string kStripes(
    "\xF0\x0F\xF0\x00"
    "\x00\x00\x00\x00",
    8);

TEST_F(PaintTest, AStripedTileIsFixedToTheScreen) {
  // From an odd row, which already shows its tile row: the start span is followed both ways
  // all the same, and the even rows beside it are painted; the odd rows past them already
  // match and stop the fill.
  PixelSet expected;
  for (int x = 0; x < 640; ++x) expected.insert({x, 200}), expected.insert({x, 202});
  EXPECT_EQ(paintTileAt(100, 201, kStripes, -1), expected);
  for (int x = 0; x < 640; ++x) {
    ASSERT_EQ(drawing_testing::pixel(x, 200), x % 8 < 4 ? 5 : 2) << x;
    ASSERT_EQ(drawing_testing::pixel(x, 202), x % 8 < 4 ? 5 : 2) << x;
  }
}

TEST_F(PaintTest, ABackgroundRowLetsTheFillThroughRowsThatAlreadyMatch) {
  // Rows of tile row 1 equal the background and count as changed: the fill crosses them and
  // stripes the whole screen.
  const PixelSet painted = paintTileAt(100, 201, kStripes, -1, std::string(1, '\0'));
  EXPECT_EQ(painted.size(), 640u * 240u);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(drawing_testing::pixel(x, y), y % 2 == 1 ? 0 : x % 8 < 4 ? 5 : 2) << x << "," << y;
    }
  }
}

TEST_F(PaintTest, ATilePaintedOverBorderColourPixelsStopsAtThemLater) {
  // The tile's row 0 holds the border colour 5, painted where the fill has been: a later
  // entry of that row finds border pixels there. The model says where.
  const ModelTile tile{
      {{0xF0, 0x0F, 0xF0, 0x00}, {0x81, 0x00, 0x81, 0x00}, {0x3C, 0xFF, 0x00, 0x00}}, std::nullopt};
  drawing_testing::fillScreen(0);
  for (int i = 0; i < 40; ++i) {  // a box of colour 5 with a gap
    setPixel(100 + i, 100, 5);
    setPixel(100 + i, 139, 5);
    setPixel(100, 100 + i, 5);
    if (i < 15 || i > 20) setPixel(139, 100 + i, 5);
  }
  Planes expected = drawing_testing::screen();
  ModelFill(expected, tile, 5, {0, 639, 0, 479}).run(120, 120);
  paintTileAt(120, 120, tileBytes(tile, 12), 5);
  EXPECT_TRUE(drawing_testing::screen() == expected);
}

// The start of a tiled fill for the rounds below: a mode-12 machine whose string storage
// leaves room for `entries` entries, the viewport `clip`, the screen `start`, the first point.
int fillTile(ScreenKeepingHost& host, std::size_t entries, const drawing::ClipBox& clip,
             const Planes& start, int sx, int sy, const std::string& tile, std::int16_t border,
             const std::optional<std::string>& background, std::vector<std::uint8_t>* blockBefore,
             std::vector<std::uint8_t>* blockAfter) {
  prepareFill(host, entries, clip, start, sx, sy);
  const std::span<std::uint8_t> block = numeric::compactAndTakeFreeBlock();
  if (blockBefore) blockBefore->assign(block.begin(), block.end());
  std::optional<numeric::StringValue> backgroundValue;
  if (background) backgroundValue = numeric::literalString(*background);
  const int status = exitStatusOf(
      [&] { drawing::paintTile(numeric::literalString(tile), border, backgroundValue); });
  if (blockAfter) blockAfter->assign(block.begin(), block.end());
  return status;
}

// The entries of the span queue in the string storage of a full data area.
constexpr std::size_t kFullStorageEntries = (21058 - 11) / 9;

// Tiles of every length and kind (rows repeating, rows of the border colour, rows equal to the
// background row, two such rows side by side) on pictures of few colours with areas that already
// show the pattern, in several viewports: the fill paints what the model paints, leaves its
// entries, tile rows included, in the free block in ring order, fits a queue of exactly the
// model's deepest and runs out with one entry less where the model does.
TEST_F(PaintTest, TheTiledFillPaintsWhatTheAlgorithmPaints) {
  std::mt19937 rng(3100);
  const auto roll = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const drawing::ClipBox viewports[] = {
      {0, 639, 0, 479}, {37, 300, 11, 200}, {5, 130, 0, 90}, {64, 575, 200, 260}};
  int withBackground = 0, runOut = 0, endless = 0;
  for (int round = 0; round < 160; ++round) {
    const drawing::ClipBox clip = viewports[round % 4];
    const int border = roll(16);
    // A few distinct rows, so that rows repeat and meet the background row.
    std::array<std::uint8_t, 4> kinds[4];
    for (auto& kind : kinds) {
      for (auto& b : kind) b = static_cast<std::uint8_t>(roll(3) == 0 ? 0 : rng());
    }
    const std::size_t lengths[] = {1, 3, 4, 8, 12, 255, 1 + static_cast<std::size_t>(roll(255))};
    const std::size_t length = lengths[round % 7];
    ModelTile tile;
    tile.rows.resize((length + 3) / 4);
    for (auto& row : tile.rows) row = kinds[roll(4)];
    std::string bytes = tileBytes(tile, length);
    for (std::size_t i = length; i < 4 * tile.rows.size(); ++i) tile.rows.back()[i % 4] = 0;
    std::optional<std::string> background;
    if (round % 3 != 0) {
      const auto& row = kinds[roll(4)];
      background = std::string(row.begin(), row.end()).substr(0, 1 + roll(4));
      std::array<std::uint8_t, 4> backgroundRow{};  // 0 where the string ends
      for (std::size_t i = 0; i < background->size() && i < 4; ++i) {
        backgroundRow[i] = static_cast<std::uint8_t>((*background)[i]);
      }
      tile.background = backgroundRow;
      // Never three rows of the background's in a row: that is refused.
      const int n = static_cast<int>(tile.rows.size());
      for (int r = 0; r < n; ++r) {
        if (tile.likeBackground(r) && tile.likeBackground((r + 1) % n) &&
            tile.likeBackground((r + 2) % n)) {
          tile.rows[(r + 1) % n][0] ^= 0x80;
        }
      }
      bytes = tileBytes(tile, length);
      ++withBackground;
    }

    testing_support::startInMode12(host);
    switch (round % 3) {
      case 0: {  // noise of the border colour and two others
        const int other = roll(16);
        for (int y = 0; y < 480; ++y) {
          for (int x = 0; x < 640; ++x) {
            const int r = roll(100);
            setPixel(x, y, r < 20 ? border : r < 60 ? other : 0);
          }
        }
        break;
      }
      case 1: {  // rectangles, some of the border colour, some showing the pattern already
        for (int i = 0; i < 40; ++i) {
          const int x0 = roll(640), y0 = roll(480), w = 1 + roll(160), h = 1 + roll(100);
          const int kind = roll(4);
          const int c = roll(16);
          for (int y = y0; y < std::min(480, y0 + h); ++y) {
            for (int x = x0; x < std::min(640, x0 + w); ++x) {
              setPixel(x, y,
                       kind == 0   ? border
                       : kind == 1 ? tile.colourAt(x, y % static_cast<int>(tile.rows.size()))
                                   : c);
            }
          }
        }
        break;
      }
      default: {  // outlines of the border colour over a random picture
        drawing_testing::randomScreen(rng);
        for (int i = 0; i < 6; ++i) {
          display::setFirstPointIntegers(static_cast<std::int16_t>(roll(640)),
                                         static_cast<std::int16_t>(roll(480)));
          drawing::drawCircle(static_cast<float>(roll(60)), static_cast<std::int16_t>(border));
        }
        break;
      }
    }
    const int sx = clip.xMin + roll(clip.xMax - clip.xMin + 1);
    const int sy = clip.yMin + roll(clip.yMax - clip.yMin + 1);
    const Planes start = drawing_testing::screen();
    Planes expected = start;
    // Rows that always count as changed can keep sending the fill back and forth, its queue
    // growing without end: then it runs out of the queue a full string storage holds.
    ModelFill model(expected, tile, border, clip, kFullStorageEntries);
    try {
      model.run(sx, sy);
    } catch (const ModelFill::QueueFull&) {
      ASSERT_EQ(fillTile(host, kFullStorageEntries, clip, start, sx, sy, bytes,
                         static_cast<std::int16_t>(border), background, nullptr, nullptr),
                7)
          << "round " << round;
      ASSERT_TRUE(host.planesAtEnding == expected) << "round " << round;
      ++endless;
      continue;
    }

    std::vector<std::uint8_t> blockBefore, blockAfter;
    const std::size_t capacity = std::max<std::size_t>(1, model.deepest);
    ASSERT_EQ(fillTile(host, capacity, clip, start, sx, sy, bytes,
                       static_cast<std::int16_t>(border), background, &blockBefore, &blockAfter),
              -1)
        << "round " << round;
    ASSERT_TRUE(drawing_testing::screen() == expected) << "round " << round;
    // (Compared as a whole: a report of the differences would be quadratic in the block.)
    ASSERT_TRUE(blockAfter == ringOf(blockBefore, model.queued, capacity)) << "round " << round;

    if (model.deepest >= 2) {
      Planes atError = start;
      ModelFill capped(atError, tile, border, clip, model.deepest - 1);
      EXPECT_THROW(capped.run(sx, sy), ModelFill::QueueFull);
      ASSERT_EQ(fillTile(host, model.deepest - 1, clip, start, sx, sy, bytes,
                         static_cast<std::int16_t>(border), background, nullptr, nullptr),
                7)
          << "round " << round;
      ASSERT_TRUE(host.planesAtEnding == atError) << "round " << round;
      ++runOut;
    }
  }
  EXPECT_GT(withBackground, 80);
  EXPECT_GT(runOut, 100);
  EXPECT_GT(endless, 2);
}

// Each refusal of the tiled form, with nothing painted; and the checks that come before the
// tile's: the start outside the viewport, too little string storage.
TEST_F(PaintTest, TheTiledFormsErrorsPaintNothing) {
  const std::string zero(4, '\0');
  const std::string row1("\x11\x22\x33\x44", 4), row2("\x55\x66\x77\x08", 4);
  struct Case {
    const char* what;
    std::string tile;
    std::optional<std::string> background;
    int status;  // -1: painted without error
  };
  const Case cases[] = {
      {"an empty tile", "", std::nullopt, 5},
      {"a tile of 256 bytes", std::string(256, '\x01'), std::nullopt, 5},
      {"a tile of 255 bytes", std::string(255, '\x01'), std::nullopt, -1},
      {"an empty background", row1, std::string(), 5},
      {"a background of 256 bytes", row1, std::string(256, '\0'), 5},
      {"a background of 255 bytes", row1, std::string(255, '\0'), -1},
      {"the only tile row equals the background", zero, std::string(1, '\0'), 5},
      {"a shorter background's missing bytes are 0", zero, std::string(2, '\0'), 5},
      {"both tile rows equal the background", zero + zero, zero, 5},
      {"three of five rows, around the end", zero + row1 + row2 + zero + zero, zero, 5},
      {"three in the middle", row1 + zero + zero + zero + row2, zero, 5},
      {"two in a row are allowed", row1 + zero + zero + row2, zero, -1},
      {"two of three, around the end", zero + row1 + zero, zero, -1},
      {"no background, however many zero rows", zero + zero + zero, std::nullopt, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::startInMode12(host);
    drawing_testing::fillScreen(3);
    const Planes before = drawing_testing::screen();
    host.output.clear();
    display::setFirstPointIntegers(300, 200);
    const auto paint = [&] { paintTileAt(300, 200, c.tile, 7, c.background); };
    ASSERT_EQ(exitStatusOf(paint), c.status);
    if (c.status == 5) {
      EXPECT_NE(host.output.find("Illegal function call"), std::string::npos);
      EXPECT_TRUE(host.planesAtEnding == before);
      EXPECT_EQ(display::graphicsCursor().x, 300);
    } else {
      EXPECT_FALSE(drawing_testing::screen() == before);
    }

    // The tile is looked at only once the start is found inside the viewport.
    testing_support::startInMode12(host);
    EXPECT_TRUE(paintTileAt(-5, 200, c.tile, 7, c.background).empty());
    EXPECT_EQ(display::graphicsCursor().x, -5);
    // Too little string storage is refused first, wherever the start is.
    for (const int x : {300, -5}) {
      testing_support::startInMode12(host, 26);
      host.output.clear();
      EXPECT_EQ(exitStatusOf([&] { paintTileAt(x, 200, c.tile, 7, c.background); }), 7);
      EXPECT_NE(host.output.find("Out of memory"), std::string::npos);
    }
  }
  // The text screen.
  testing_support::powerOnReportingToStream(host);
  numeric::setUpStringStorage(21058);
  display::setFirstPointIntegers(300, 200);
  EXPECT_EQ(
      exitStatusOf([] { drawing::paintTile(numeric::literalString("\x01"), -1, std::nullopt); }),
      5);
}

// Temporary arguments are used up; the work storage is refused while 20 temporaries exist,
// the tile among them; a border of -1 is the foregroundColor.
TEST_F(PaintTest, TheTiledFormsStringsAndBorder) {
  const auto temporary = [](const std::string& bytes) {
    const numeric::StringValue t = numeric::makeTemporary(static_cast<std::uint16_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), numeric::temporaryBytes(t).begin());
    return t;
  };
  for (int x = 0; x < 640; ++x) setPixel(x, 300, 9);  // colour 9 below
  display::state.foregroundColor = 9;
  const numeric::StringValue tile = temporary("\x0F\x0F\x0F\x0F");  // colour 15 in pixels 4-7
  const numeric::StringValue background = temporary("\x01");
  display::setFirstPointIntegers(40, 299);
  drawing::paintTile(tile, -1, background);
  EXPECT_EQ(numeric::temporaryCount(), 0);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(drawing_testing::pixel(x, y), y == 300                ? 9
                                              : y < 300 && x % 8 >= 4 ? 15
                                                                      : 0)
          << x << "," << y;
    }
  }

  testing_support::startInMode12(host);
  for (int i = 0; i < 19; ++i) numeric::makeTemporary(1);
  const numeric::StringValue twentieth = temporary("\x01");
  display::setFirstPointIntegers(40, 299);
  host.output.clear();
  EXPECT_EQ(exitStatusOf([&] { drawing::paintTile(twentieth, -1, std::nullopt); }), 16);
  EXPECT_NE(host.output.find("String formula too complex"), std::string::npos);
  EXPECT_TRUE(host.planesAtEnding == Planes{});
}

}  // namespace
