/*
 * Checks how changes in the four VGA planes become rectangles to redraw. Each take compares the
 * planes with those of the take before and gives at most one rectangle for every band of 16 rows,
 * its sides on byte edges. Taking also updates what counts as shown, so the order of calls
 * matters.
 */
#include "host/window/window_changes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::PictureChanges;
using host::PictureRect;
using platform::Vga;

constexpr int kWidth = 640, kHeight = 480;

TEST(PictureChanges, TheFirstLookAndOneAfterForgettingTakeTheWholePicture) {
  PictureChanges changes;
  Vga vga;
  const std::vector<PictureRect> whole{{0, 0, kWidth, kHeight}};
  EXPECT_EQ(changes.take(vga.planes), whole);
  EXPECT_TRUE(changes.take(vga.planes).empty());
  changes.forget();
  EXPECT_EQ(changes.take(vga.planes), whole);
}

struct Change {
  const char* name;
  std::vector<std::array<int, 3>> pixels;  // x, y, plane whose bit flips
  std::vector<PictureRect> expected;
};

class PictureChangesFound : public testing::TestWithParam<Change> {};

// Pixel (100, 37) lies in byte 12 of its row and in the band from row 32, hence {96, 32, 8, 16}.
TEST_P(PictureChangesFound, OneRectangleABandAsNarrowAsTheBytesThatDiffer) {
  PictureChanges changes;
  Vga vga;
  // Uses up the whole-picture answer of the first take, which would otherwise hide the flipped
  // pixels.
  changes.take(vga.planes);
  for (const auto& [x, y, plane] : GetParam().pixels) {
    // The leftmost pixel is the byte's top bit: x = 100 flips 0x08 in byte 12.
    vga.planes[plane][y * Vga::kBytesPerPlaneRow + x / 8] ^=
        static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  EXPECT_EQ(changes.take(vga.planes), GetParam().expected);
  // Once taken they count as shown.
  EXPECT_TRUE(changes.take(vga.planes).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PictureChangesFound,
    testing::Values(
        Change{"OnePixel", {{{100, 37, 0}}}, {{96, 32, 8, 16}}},
        Change{"InTheLastPlane", {{{639, 479, 3}}}, {{632, 464, 8, 16}}},
        // Bytes 0 and 79 of a row: the word-wide comparison finds both ends.
        Change{"BothEndsOfARow", {{{0, 5, 1}, {639, 5, 2}}}, {{0, 0, 640, 16}}},
        Change{"ApartInOneBand", {{{8, 16, 0}, {200, 31, 3}}}, {{8, 16, 200, 16}}},
        Change{"BytesAcrossAWordEdge", {{{63, 100, 2}, {64, 100, 2}}}, {{56, 96, 16, 16}}},
        Change{"TwoBands", {{{300, 0, 0}, {10, 479, 1}}}, {{296, 0, 8, 16}, {8, 464, 8, 16}}}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

}  // namespace
