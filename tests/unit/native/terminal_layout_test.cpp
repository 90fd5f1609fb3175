// Where the picture goes in a terminal, and how large.
#include "host/terminal/terminal_layout.h"

#include <gtest/gtest.h>

namespace {

using host::layoutPicture;
using host::PictureLayout;
using host::PictureProtocol;
using host::TerminalSize;

TEST(TerminalLayout, GraphicsArePixelForPixelWhenTheyFitElseAsLargeAsFits) {
  const struct {
    const char* name;
    TerminalSize size;
    PictureLayout layout;
  } cases[] = {
      // 10 x 20 cells: 64 x 24 of them, centred, the last row free.
      {"larger", {100, 40, 1000, 800}, {18, 7, 64, 24, 10, 20, 640, 480, true}},
      // Exactly as high as needed with a row to spare.
      {"just fits", {64, 25, 640, 500}, {0, 0, 64, 24, 10, 20, 640, 480, true}},
      // A row short: as large as fits, 4:3 kept.
      {"too low", {80, 24, 800, 480}, {9, 0, 62, 23, 10, 20, 613, 460, false}},
      {"too narrow", {32, 40, 320, 800}, {0, 13, 32, 12, 10, 20, 320, 240, false}},
      // No pixels told: cells of 10 x 20 are assumed.
      {"unknown pixels", {80, 24, 0, 0}, {9, 0, 62, 23, 10, 20, 613, 460, false}},
  };
  for (const auto& c : cases) {
    const auto layout = layoutPicture(PictureProtocol::Sixel, c.size, 640, 480);
    ASSERT_TRUE(layout) << c.name;
    EXPECT_EQ(*layout, c.layout) << c.name;
  }
}

TEST(TerminalLayout, CharacterCellsFillTheTerminalInTheirShape) {
  const struct {
    TerminalSize size;
    int columns, rows, column, row;
  } cases[] = {
      // Cells twice as high as wide: a 4:3 picture is 80 x 30 cells.
      {{80, 40, 0, 0}, 80, 30, 0, 5},
      {{80, 24, 0, 0}, 64, 24, 8, 0},
      // Cells of 8 x 16 told: the same shape.
      {{80, 30, 640, 480}, 80, 30, 0, 0},
      // Square cells: 4:3 in cells too.
      {{80, 60, 800, 600}, 80, 60, 0, 0},
  };
  for (const auto& c : cases) {
    const auto layout = layoutPicture(PictureProtocol::Symbols, c.size, 640, 480);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->columns, c.columns) << c.size.columns << " x " << c.size.rows;
    EXPECT_EQ(layout->rows, c.rows) << c.size.columns << " x " << c.size.rows;
    EXPECT_EQ(layout->column, c.column);
    EXPECT_EQ(layout->row, c.row);
  }
}

TEST(TerminalLayout, ATerminalTooSmallShowsNothing) {
  for (const PictureProtocol protocol :
       {PictureProtocol::Symbols, PictureProtocol::Sixel, PictureProtocol::Kitty}) {
    EXPECT_FALSE(layoutPicture(protocol, {7, 24, 0, 0}, 640, 480));
    EXPECT_FALSE(layoutPicture(protocol, {80, 3, 0, 0}, 640, 480));
    EXPECT_FALSE(layoutPicture(protocol, {0, 0, 0, 0}, 640, 480));
    EXPECT_TRUE(layoutPicture(protocol, {8, 4, 0, 0}, 640, 480));
  }
}

}  // namespace
