/*
 * Checks circle and arc outlines by drawing them in one colour on a black screen and comparing the
 * pixels found, as offsets from the centre, with listed or modelled points. A drawing takes its
 * centre from the first point, then any start, end or aspect recorded after it, and drawCircle
 * comes last; the order matters, because setting a centre clears an earlier aspect. Failing calls
 * are run to the end of the program and judged by its exit status and the screen kept at that
 * moment. Arc tests select their expected pixels from a full ring of radius 10.
 */
#include "drawing/circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "circle_model.h"
#include "display/point_handover.h"
#include "display/raster_surface.h"
#include "drawing_testing.h"

namespace {

using drawing_testing::Pixel;
using drawing_testing::PixelSet;
using drawing_testing::ScreenKeepingHost;
using testing_support::exitStatusOf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class CircleTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::startInMode12(host); }
  ScreenKeepingHost host;
};

PixelSet relativeTo(const PixelSet& pixels, int cx, int cy) {
  PixelSet offsets;
  for (auto [x, y] : pixels) offsets.insert({x - cx, y - cy});
  return offsets;
}

// The pixels an outline drew on a black screen, as offsets from its centre.
PixelSet outlineOffsets(float radius, int cx = 320, int cy = 240) {
  // Clears the whole screen first, so that colour 9 marks this outline alone. Parts beyond an edge
  // are missing from the result, which the clipping test relies on.
  drawing_testing::fillScreen(0);
  display::setFirstPoint(static_cast<float>(cx), static_cast<float>(cy));
  drawing::drawCircle(radius, 9);
  return relativeTo(drawing_testing::pixelsWithColor(9), cx, cy);
}

// The full outline from its first octant: every point reflected in both axes and the diagonal.
PixelSet fromFirstOctant(const std::vector<Pixel>& octant) {
  // The set drops points that coincide: on an axis or the diagonal the eight images are just four
  // pixels.
  PixelSet all;
  for (auto [x, y] : octant) {
    for (int sx : {-1, 1}) {
      for (int sy : {-1, 1}) {
        all.insert({sx * x, sy * y});
        all.insert({sx * y, sy * x});
      }
    }
  }
  return all;
}

TEST_F(CircleTest, OutlinesFollowTheirFirstOctant) {
  // A list may run one step past the diagonal, as (4, 3) does for radius 5. It mirrors (3, 4), so
  // it adds no pixel.
  const struct {
    int r;
    std::vector<Pixel> octant;
  } cases[] = {
      {0, {{0, 0}}},
      {1, {{0, 1}, {1, 0}}},
      {2, {{0, 2}, {1, 2}, {2, 1}}},
      {5, {{0, 5}, {1, 5}, {2, 5}, {3, 4}, {4, 3}}},
      {10, {{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 9}, {5, 9}, {6, 8}, {7, 7}}},
      {11, {{0, 11}, {1, 11}, {2, 11}, {3, 11}, {4, 10}, {5, 10}, {6, 9}, {7, 8}, {8, 8}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outlineOffsets(static_cast<float>(c.r)), fromFirstOctant(c.octant)) << "r " << c.r;
  }
}

TEST_F(CircleTest, DistinctPixelsPerRadius) {
  // A point on an axis or the diagonal stands for 4 pixels and one between them for 8. Radius 10
  // has one on the axis, six between and (7, 7): 4 + 48 + 4 = 56.
  const std::size_t counts[] = {1, 4, 12, 16, 24, 28, 32, 40, 44, 52, 56, 64};
  for (int r = 0; r <= 11; ++r) {
    EXPECT_EQ(outlineOffsets(static_cast<float>(r)).size(), counts[r]) << "r " << r;
  }
}

TEST_F(CircleTest, RadiusOneLeavesTheCentreOut) {
  EXPECT_EQ(outlineOffsets(1.0f), (PixelSet{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}));
}

TEST_F(CircleTest, RadiusRoundsToNearestTiesToEven) {
  // 0.5 and 2.5 go down to 0 and 2 while 1.5 and 3.5 go up to 2 and 4, which tells ties to even
  // from rounding halves up.
  const struct {
    float radius;
    int r;
  } cases[] = {{0.4f, 0}, {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {10.5f, 10}, {10.6f, 11}};
  for (const auto& c : cases) {
    EXPECT_EQ(outlineOffsets(c.radius), outlineOffsets(static_cast<float>(c.r))) << c.radius;
  }
}

TEST_F(CircleTest, TheLargestRadiusIsAcceptedAndLiesOffTheScreen) {
  // 32767.4 rounds to 32767, the largest signed word. Coordinates such as 320 + 32767 no longer
  // fit a word, and none may come back onto the screen.
  EXPECT_TRUE(outlineOffsets(32767.4f).empty());
  EXPECT_EQ(display::graphicsCursor().x, 320);
  EXPECT_EQ(display::graphicsCursor().y, 240);
}

TEST_F(CircleTest, ColourFollowsTheDrawingColourRule) {
  const PixelSet ring = outlineOffsets(5.0f);
  // The low byte counts: 256 has 0 and 0x0105 has 5. A low byte above 15, as in 16, draws in 15,
  // and so does -1.
  const struct {
    std::int16_t color;
    int drawn;
  } cases[] = {{-1, 15}, {16, 15}, {256, 0}, {271, 15}, {3, 3}, {0x0105, 5}, {0, 0}};
  for (const auto& c : cases) {
    // A background of 7 lets an outline in colour 0 be seen as well.
    drawing_testing::fillScreen(7);
    display::setFirstPoint(100, 100);
    drawing::drawCircle(5.0f, c.color);
    for (auto [dx, dy] : ring) {
      ASSERT_EQ(drawing_testing::pixel(100 + dx, 100 + dy), c.drawn) << "colour " << c.color;
    }
    EXPECT_EQ(drawing_testing::pixel(100, 100), 7);
  }
}

// Each failing call leaves the picture as it was, with the cursor at the centre.
TEST_F(CircleTest, BadArgumentsRaiseTheirErrorsBeforeDrawing) {
  // A set sign bit gives error 5, for -0 and a negative NaN too, while a positive NaN counts as an
  // overflow, 6. 32767.5 would round to 32768, one too many. The last case breaks both rules and
  // gives 5, so the colour is judged before the size of the radius.
  const struct {
    float radius;
    std::int16_t color;
    int error;
  } cases[] = {
      {5.0f, -2, 5},      {5.0f, -32768, 5}, {-0.0f, 1, 5}, {-1.0f, 1, 5},
      {-kInfinity, 1, 5}, {-kNaN, 1, 5},     {kNaN, 1, 6},  {kInfinity, 1, 6},
      {32767.5f, 1, 6},   {40000.0f, 1, 6},  {3e9f, 1, 6},  {1e30f, -2, 5},
  };
  for (const auto& c : cases) {
    testing_support::startInMode12(host);
    std::mt19937 rng(7);
    drawing_testing::randomScreen(rng);
    const drawing_testing::Planes before = drawing_testing::screen();
    host.output.clear();
    display::setFirstPoint(100, 120);
    EXPECT_EQ(exitStatusOf([&] { drawing::drawCircle(c.radius, c.color); }), c.error)
        << c.radius << " " << c.color;
    EXPECT_TRUE(host.planesAtEnding == before) << c.radius;
    EXPECT_NE(host.output.find(c.error == 5 ? "Illegal function call" : "Overflow"),
              std::string::npos);
    EXPECT_EQ(display::graphicsCursor().x, 100);
    EXPECT_EQ(display::graphicsCursor().y, 120);
  }
}

TEST_F(CircleTest, TheTextScreenHasNoOutlines) {
  // Powering on again replaces the graphics mode that SetUp started, so the outline is asked for
  // on the text screen.
  testing_support::powerOnReportingToStream(host);
  display::setFirstPoint(10, 10);
  EXPECT_EQ(exitStatusOf([] { drawing::drawCircle(3.0f, 1); }), 5);
}

// Near an edge only the points on the screen are drawn. An outline that just touches the edge
// is drawn without testing each point, one that crosses it point by point; both must give the
// outline clipped to the screen.
TEST_F(CircleTest, OutlinesAreClippedToTheViewport) {
  const PixelSet ring = outlineOffsets(10.0f);
  // With radius 10, a centre at column 10 touches column 0 and one at 9 crosses it. From outside,
  // column 649 still reaches 639, while 650 misses the screen altogether.
  const Pixel centres[] = {{10, 240},  {9, 240},   {629, 469}, {630, 469}, {320, 10},
                           {320, 9},   {0, 0},     {5, 240},   {634, 475}, {-5, 100},
                           {649, 100}, {650, 100}, {320, -10}, {320, 489}, {-100, -100}};
  for (auto [cx, cy] : centres) {
    PixelSet expected;
    for (auto [dx, dy] : ring) {
      const int x = cx + dx;
      const int y = cy + dy;
      if (x >= 0 && x < 640 && y >= 0 && y < 480) expected.insert({x - cx, y - cy});
    }
    EXPECT_EQ(outlineOffsets(10.0f, cx, cy), expected) << cx << "," << cy;
    EXPECT_EQ(display::graphicsCursor().x, cx);
    EXPECT_EQ(display::graphicsCursor().y, cy);
  }
}

// Over a random picture, outlines of many radii at random places and colours change exactly
// their own pixels, whether they lie inside the screen or cross its edges.
TEST_F(CircleTest, OutlinesOverARandomPictureChangeOnlyTheirPixels) {
  std::mt19937 rng(11);
  drawing_testing::randomScreen(rng);
  std::uniform_int_distribution<int> any(0, 1 << 20);
  for (int round = 0; round < 160; ++round) {
    const int r = round % 34;
    const bool nearAnEdge = round % 5 == 4;
    // Away from the edges the centre lies between r and 639 - r, so the outline fits exactly. Near
    // an edge it lies within about 20 columns of the left or right side, on either side of it.
    const int cx =
        nearAnEdge ? any(rng) % 40 - 20 + (round % 2 ? 639 : 0) : r + any(rng) % (640 - 2 * r);
    const int cy = nearAnEdge ? any(rng) % 500 - 10 : r + any(rng) % (480 - 2 * r);
    const int color = any(rng) % 16;
    drawing_testing::Planes expected = drawing_testing::screen();
    for (auto [dx, dy] : fromFirstOctant(testing_support::octantPoints(r))) {
      const int x = cx + dx;
      const int y = cy + dy;
      if (x >= 0 && x < 640 && y >= 0 && y < 480)
        drawing_testing::setPixelOf(expected, x, y, color);
    }
    display::setFirstPoint(static_cast<float>(cx), static_cast<float>(cy));
    drawing::drawCircle(static_cast<float>(r), static_cast<std::int16_t>(color));
    ASSERT_TRUE(drawing_testing::screen() == expected) << "r " << r << " at " << cx << "," << cy;
  }
}

// Arcs: angle 0 is the rightmost point, pi/2 the topmost (y grows downwards).
class ArcTest : public CircleTest {
 protected:
  // An empty optional leaves the setter uncalled, which is not the same as passing 0: without an
  // end the ring goes all the way round.
  static void record(std::optional<float> start, std::optional<float> end) {
    display::setFirstPoint(100, 100);
    if (start) drawing::setCircleStart(*start);
    if (end) drawing::setCircleEnd(*end);
  }
  PixelSet arc(std::optional<float> start, std::optional<float> end) {
    drawing_testing::fillScreen(0);
    record(start, end);
    drawing::drawCircle(10.0f, 9);
    return relativeTo(drawing_testing::pixelsWithColor(9), 100, 100);
  }
  PixelSet ringWhere(bool (*keep)(int dx, int dy)) {
    PixelSet kept;
    for (auto [dx, dy] : ring) {
      if (keep(dx, dy)) kept.insert({dx, dy});
    }
    return kept;
  }
  // The base SetUp must come first, since the ring is read back from a drawing on the started
  // screen.
  void SetUp() override {
    CircleTest::SetUp();
    ring = outlineOffsets(10.0f);
  }
  PixelSet ring;
  static constexpr float kQuarter = 1.5707964f;
};

TEST_F(ArcTest, AQuarterFromZeroToHalfPi) {
  // Rows grow downwards, so the upper right quarter has dy at or below 0.
  EXPECT_EQ(arc(0.0f, kQuarter), ringWhere([](int dx, int dy) { return dx >= 0 && dy <= 0; }));
}

TEST_F(ArcTest, AnArcThatPassesAngleZero) {
  // 4.712389 is three quarters of a turn, the lowest point. From there the arc runs through angle
  // 0 to the top, which makes the right half.
  EXPECT_EQ(arc(4.712389f, kQuarter), ringWhere([](int dx, int) { return dx >= 0; }));
}

TEST_F(ArcTest, OnlyAStartOrOnlyAnEnd) {
  EXPECT_EQ(arc(std::nullopt, kQuarter), arc(0.0f, kQuarter));
  EXPECT_EQ(arc(0.0f, std::nullopt), ring);
  // A start at a full turn leaves only the point at angle 0, whose last position is 8L.
  EXPECT_EQ(arc(6.2831855f, std::nullopt), (PixelSet{{10, 0}}));
}

// The sign asks for a line from the centre, and the angle itself is taken without it. -1e-4 is so
// near 0 that its line is the row to the right.
TEST_F(ArcTest, NegativeAnglesAddRadiusLines) {
  PixelSet expected = ringWhere([](int dx, int dy) { return dx >= 0 && dy <= 0; });
  for (int i = 0; i <= 10; ++i) {
    expected.insert({i, 0});
    expected.insert({0, -i});
  }
  EXPECT_EQ(arc(-1e-4f, -kQuarter), expected);
}

TEST_F(ArcTest, ADiagonalRadiusLine) {
  // From pi/4 to pi/2: the images (x, -y) of the octant, and the line to (7, -7).
  PixelSet expected = {{0, -10}, {1, -10}, {2, -10}, {3, -10}, {4, -9}, {5, -9}, {6, -8}};
  // The line ends at (7, -7), the ring's own diagonal point, so the arc and the line meet there.
  for (int i = 0; i <= 7; ++i) expected.insert({i, -i});
  EXPECT_EQ(arc(-0.7853982f, kQuarter), expected);
}

// Equal positions give the line and its end point, not a full turn.
TEST_F(ArcTest, StartAndEndAtOnePositionDrawOneLine) {
  PixelSet expected;
  for (int i = 0; i <= 10; ++i) expected.insert({0, -i});
  EXPECT_EQ(arc(-kQuarter, -kQuarter), expected);
}

TEST_F(ArcTest, AnglesBeyondAFullTurnAreRefused) {
  // The smallest float above the full turn that an earlier test accepts, so the limit is checked
  // to the last bit. It holds for the size of an angle, whatever its sign.
  const float next = std::nextafter(6.2831855f, 10.0f);
  const struct {
    std::optional<float> start, end;
  } cases[] = {{next, kQuarter},
               {0.0f, -next},
               {-7.0f, std::nullopt},
               {std::nullopt, 100.0f},
               {kNaN, std::nullopt}};
  for (const auto& c : cases) {
    testing_support::startInMode12(host);
    // Recording runs outside exitStatusOf, so the setters must accept these angles; it is
    // drawCircle that refuses them.
    record(c.start, c.end);
    EXPECT_EQ(exitStatusOf([] { drawing::drawCircle(10.0f, 9); }), 5)
        << c.start.value_or(0) << " " << c.end.value_or(0);
    EXPECT_TRUE(host.planesAtEnding == drawing_testing::Planes{});
  }
}

PixelSet extentOf(const PixelSet& offsets) {
  // Starting from 0 always includes the centre in the extent, which suits outlines that surround
  // it.
  int left = 0, right = 0, top = 0, bottom = 0;
  for (auto [dx, dy] : offsets) {
    left = std::min(left, dx);
    right = std::max(right, dx);
    top = std::min(top, dy);
    bottom = std::max(bottom, dy);
  }
  return {{left, top}, {right, bottom}};
}

TEST_F(CircleTest, AnAspectSquashesOneAxis) {
  const auto withAspect = [](float aspect) {
    drawing_testing::fillScreen(0);
    display::setFirstPoint(100, 100);
    drawing::setCircleAspect(aspect);
    drawing::drawCircle(10.0f, 9);
    return relativeTo(drawing_testing::pixelsWithColor(9), 100, 100);
  };
  // 0 flattens the outline to a line of 2r + 1 pixels.
  PixelSet line;
  for (int dx = -10; dx <= 10; ++dx) line.insert({dx, 0});
  EXPECT_EQ(withAspect(0.0f), line);
  // Half height: the vertical radius is (10 * 128 + 128) / 256 = 5.
  EXPECT_EQ(extentOf(withAspect(0.5f)), (PixelSet{{-10, -5}, {10, 5}}));
  // Above 1 the horizontal radius shrinks instead.
  EXPECT_EQ(extentOf(withAspect(2.0f)), (PixelSet{{-5, -10}, {5, 10}}));
  // The factor is 256 / 4 = 64, and (10 * 64 + 128) / 256 = 3: the added 128 rounds to the
  // nearest.
  EXPECT_EQ(extentOf(withAspect(4.0f)), (PixelSet{{-3, -10}, {3, 10}}));
  EXPECT_EQ(withAspect(1.0f), outlineOffsets(10.0f, 100, 100));
}

TEST_F(CircleTest, AnAspectLastsForOneOutlineAfterItsCentre) {
  const PixelSet round = outlineOffsets(10.0f, 100, 100);
  drawing_testing::fillScreen(0);
  drawing::setCircleAspect(0.0f);
  display::setFirstPoint(100, 100);  // clears the aspect recorded before it
  drawing::drawCircle(10.0f, 9);
  EXPECT_EQ(relativeTo(drawing_testing::pixelsWithColor(9), 100, 100), round);

  drawing_testing::fillScreen(0);
  display::setFirstPoint(100, 100);
  drawing::setCircleAspect(0.0f);
  drawing::drawCircle(10.0f, 9);
  // Wipes the flattened outline, so that the check below sees the second drawing alone, made with
  // no new centre or aspect.
  drawing_testing::fillScreen(0);
  drawing::drawCircle(10.0f, 9);  // at the cursor, which is the centre
  EXPECT_EQ(relativeTo(drawing_testing::pixelsWithColor(9), 100, 100), round);
}

TEST_F(CircleTest, ANegativeAspectIsRefused) {
  display::setFirstPoint(100, 100);
  // The setter itself raises the error, unlike the angle setters, which leave it to drawCircle.
  EXPECT_EQ(exitStatusOf([] { drawing::setCircleAspect(-0.5f); }), 5);
}

}  // namespace
