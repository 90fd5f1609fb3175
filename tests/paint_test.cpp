#include "drawing/paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "display/point_handover.h"
#include "display/raster_surface.h"
#include "drawing/bit_parallel_fill.h"
#include "drawing/circle.h"
#include "drawing/clip_box.h"
#include "drawing/paint_words.h"
#include "drawing_machine.h"
#include "numeric/string_value.h"

namespace {

using drawing_testing::Pixel;
using drawing_testing::PixelSet;
using drawing_testing::Planes;
using drawing_testing::ScreenKeepingHost;
using drawing_testing::setPixel;
using testing_support::exitStatusOf;

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override { drawing_testing::startInMode12(host); }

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

TEST_F(PaintTest, TooLittleFreeStringStorageIsOutOfMemory) {
  // 26 free bytes are refused before the start point is looked at.
  for (auto [x, y] : {Pixel{10, 10}, Pixel{-10, 10}}) {
    drawing_testing::startInMode12(host, 26);
    display::setFirstPointIntegers(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    host.output.clear();
    EXPECT_EQ(exitStatusOf([] { drawing::paintRegion(4, -1); }), 7);
    EXPECT_NE(host.output.find("Out of memory"), std::string::npos);
    EXPECT_TRUE(host.planesAtEnding == Planes{});
    EXPECT_EQ(display::graphicsCursor().x, x);
  }

  // 27 bytes hold one entry: the start span's downward entry fills it.
  drawing_testing::startInMode12(host, 27);
  display::setFirstPoint(50, 60);
  drawing::drawCircle(1.0f, 7);
  EXPECT_EQ(paintAt(50, 60, 7), (PixelSet{{50, 60}}));

  drawing_testing::startInMode12(host, 27);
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

// The fill of the algorithm, a pixel at a time. It notes the most entries that ever wait and
// every entry in the order queued; queuing beyond `capacity` waiting entries throws QueueFull,
// the screen left as it was at that moment.
class ModelFill {
 public:
  struct Entry {
    int x, y, n;
    bool up;
  };
  struct QueueFull {};

  ModelFill(Planes& planes, int paint, int border, const drawing::ClipBox& clip,
            std::size_t capacity = SIZE_MAX)
      : planes_(planes), paint_(paint), border_(border), clip_(clip), capacity_(capacity) {}

  void run(int sx, int sy) {
    const Run first = probeRight(sx, sy, 1);
    if (!first.found) return;
    const Left left = extendLeft(first.xs, sy);
    const int x0 = left.length > 0 ? left.xl : first.xs;
    const int n = left.length + first.xe - first.xs + 1;
    queue({x0, sy, n, false});
    process({x0, sy, n, true});
    while (!queue_.empty()) {
      const Entry e = queue_.front();
      queue_.pop_front();
      process(e);
    }
  }

  std::size_t deepest = 0;
  std::vector<Entry> queued;

 private:
  struct Run {
    bool found = false;
    int xs = 0, xe = 0;
    bool changed = false;
  };
  struct Left {
    int xl = 0, length = 0;
    bool changed = false;
  };

  int at(int x, int y) const { return drawing_testing::pixelOf(planes_, x, y); }
  bool isBorder(int x, int y) const { return at(x, y) == border_; }

  bool paintIfChanged(int from, int to, int y) {
    bool changed = false;
    for (int x = from; x <= to; ++x) changed = changed || at(x, y) != paint_;
    if (changed) {
      for (int x = from; x <= to; ++x) drawing_testing::setPixelOf(planes_, x, y, paint_);
    }
    return changed;
  }

  Run probeRight(int x, int y, int n) {
    Run r;
    for (int examined = 1; isBorder(x, y); ++examined, ++x) {
      if (x == clip_.xMax || examined == n) return r;
    }
    r.found = true;
    r.xs = r.xe = x;
    while (r.xe < clip_.xMax && !isBorder(r.xe + 1, y)) ++r.xe;
    r.changed = paintIfChanged(r.xs, r.xe, y);
    return r;
  }

  Left extendLeft(int xs, int y) {
    Left l;
    if (xs - 1 < clip_.xMin || isBorder(xs - 1, y)) return l;
    l.xl = xs - 1;
    while (l.xl > clip_.xMin && !isBorder(l.xl - 1, y)) --l.xl;
    l.length = xs - l.xl;
    l.changed = paintIfChanged(l.xl, xs - 1, y);
    return l;
  }

  void queue(const Entry& e) {
    if (queue_.size() == capacity_) throw QueueFull{};
    queue_.push_back(e);
    queued.push_back(e);
    deepest = std::max(deepest, queue_.size());
  }

  void process(const Entry& e) {
    const int x1 = e.x + e.n - 1;
    if (e.up ? e.y == clip_.yMin : e.y == clip_.yMax) return;
    const int y1 = e.up ? e.y - 1 : e.y + 1;
    const Run r = probeRight(e.x, y1, e.n);
    if (!r.found) return;
    const Left l = extendLeft(r.xs, y1);
    if (l.changed && l.length >= 2) queue({l.xl, y1, l.length, !e.up});
    if (l.changed || r.changed) {
      queue({l.length > 0 ? l.xl : r.xs, y1, l.length + r.xe - r.xs + 1, e.up});
    }
    int end = r.xe;
    while (end < x1) {
      const Run next = probeRight(end + 1, y1, x1 - end);
      if (!next.found) return;
      if (next.changed) queue({next.xs, y1, next.xe - next.xs + 1, e.up});
      end = next.xe;
    }
    if (end >= x1 + 2) queue({x1 + 2, y1, end - x1 - 1, !e.up});
  }

  Planes& planes_;
  int paint_, border_;
  drawing::ClipBox clip_;
  std::size_t capacity_;
  std::deque<Entry> queue_;
};

// Random screens of few colours, random starts, P equal to B and not: the fill paints what the
// model paints, fits a queue of exactly the model's deepest, and runs out with one entry less.
// A mode-12 machine whose string storage leaves room for `entries` entries of the fill's
// queue, with the viewport `clip`, the screen `start` and the first point at (sx, sy).
void prepareFill(ScreenKeepingHost& host, std::size_t entries, const drawing::ClipBox& clip,
                 const Planes& start, int sx, int sy) {
  drawing_testing::startInMode12(host, std::max<std::size_t>(27, 11 + 9 * entries));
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
    drawing_testing::startInMode12(host);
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
    drawing_testing::startInMode12(host);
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
    std::vector<std::uint8_t> ring = blockBefore;
    for (std::size_t i = 0; i < model.queued.size(); ++i) {
      const ModelFill::Entry& e = model.queued[i];
      const std::uint8_t bytes[] = {static_cast<std::uint8_t>(e.x),
                                    static_cast<std::uint8_t>(e.x >> 8),
                                    static_cast<std::uint8_t>(e.y),
                                    static_cast<std::uint8_t>(e.y >> 8),
                                    static_cast<std::uint8_t>(e.n),
                                    static_cast<std::uint8_t>(e.n >> 8),
                                    static_cast<std::uint8_t>(e.up ? 0 : 1),
                                    0,
                                    0};
      std::copy(std::begin(bytes), std::end(bytes), ring.begin() + 9 * (i % capacity));
    }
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
    drawing_testing::startInMode12(host);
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

}  // namespace
