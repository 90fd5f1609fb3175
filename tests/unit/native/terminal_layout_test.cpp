// Where the picture goes in a terminal, and how large.
#include "host/terminal/terminal_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::layoutPicture;
using host::PictureLayout;
using host::PictureProtocol;
using host::TerminalSize;

// In the "too low" case one of the 24 rows stays free, so 23 rows of 20 pixels give a height of
// 460 and a width of 460 * 4 / 3 = 613. That takes 62 columns of 10 pixels, and (80 - 62) / 2 puts
// it at column 9.
TEST(TerminalLayout, GraphicsArePixelForPixelWhenTheyFitElseAsLargeAsFits) {
  using P = PictureProtocol;
  const struct {
    const char* name;
    PictureProtocol protocol;
    TerminalSize size;
    // In order: column and row of the top left corner, columns and rows taken, cell width and
    // height, picture width and height in pixels, and whether it is shown unscaled.
    PictureLayout layout;
  } cases[] = {
      // 10 x 20 cells: 64 x 24 of them, centred, the last row free.
      {"larger", P::Sixel, {100, 40, 1000, 800}, {18, 7, 64, 24, 10, 20, 640, 480, true}},
      // Exactly as high as needed with a row to spare.
      {"just fits", P::Sixel, {64, 25, 640, 500}, {0, 0, 64, 24, 10, 20, 640, 480, true}},
      // A row short: as large as fits, 4:3 kept; sixels leave two rows free.
      {"too low", P::Kitty, {80, 24, 800, 480}, {9, 0, 62, 23, 10, 20, 613, 460, false}},
      {"too low, sixels", P::Sixel, {80, 24, 800, 480}, {10, 0, 59, 22, 10, 20, 586, 440, false}},
      {"too narrow", P::Sixel, {32, 40, 320, 800}, {0, 13, 32, 12, 10, 20, 320, 240, false}},
      // No pixels told: cells of 10 x 20 are assumed.
      {"unknown pixels", P::Kitty, {80, 24, 0, 0}, {9, 0, 62, 23, 10, 20, 613, 460, false}},
  };
  for (const auto& c : cases) {
    const auto layout = layoutPicture(c.protocol, c.size, 640, 480);
    ASSERT_TRUE(layout) << c.name;
    EXPECT_EQ(*layout, c.layout) << c.name;
  }
}

// Here no row is kept free. 80 x 24 cells of 10 x 20 are 480 pixels high, so the picture is 640
// wide, or 64 columns, and half of the 16 left over gives column 8.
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

// The limit of 8 x 4 cells holds for each of these protocols: one column or one row less gives no
// layout, however large the other side is.
TEST(TerminalLayout, ATerminalTooSmallShowsNothing) {
  for (const PictureProtocol protocol :
       {PictureProtocol::Symbols, PictureProtocol::Sixel, PictureProtocol::Kitty}) {
    EXPECT_FALSE(layoutPicture(protocol, {7, 24, 0, 0}, 640, 480));
    EXPECT_FALSE(layoutPicture(protocol, {80, 3, 0, 0}, 640, 480));
    EXPECT_FALSE(layoutPicture(protocol, {0, 0, 0, 0}, 640, 480));
    EXPECT_TRUE(layoutPicture(protocol, {8, 4, 0, 0}, 640, 480));
  }
}

// The full sentence has 48 characters: 30 columns break it before "larger", while 40 columns with
// a single row need the wording of 32. Below that the text shrinks to the bare size, then to what
// fits of it, and to no lines at all for no columns.
TEST(TerminalLayout, TheTooSmallMessageFitsTheTerminal) {
  const struct {
    int columns, rows;
    std::vector<std::string> lines;
  } cases[] = {
      {80, 3, {"smear: make the terminal larger (at least 8 x 4)"}},
      {30, 3, {"smear: make the terminal", "larger (at least 8 x 4)"}},
      {7, 3, {"too", "small:", "8 x 4"}},
      {40, 1, {"smear: too small, at least 8 x 4"}},
      {16, 1, {"too small: 8 x 4"}},
      {3, 1, {"8x4"}},
      {2, 3, {"8", "x", "4"}},
      {1, 1, {"8"}},
      {0, 5, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::tooSmallLines(c.columns, c.rows), c.lines) << c.columns << " x " << c.rows;
  }
}

TEST(TerminalLayout, SizesBeyondAnyTerminalAreBounded) {
  using P = PictureProtocol;
  // Cells of 30000 pixels, negative pixel counts and fewer pixels than cells (99 / 100 is 0 in
  // whole numbers) must all still end in a usable cell size.
  const TerminalSize sizes[] = {
      {100, 40, 2147483647, 2147483647}, {100, 40, 30000 * 100, 30000 * 40}, {100, 40, -5, -7},
      {65535, 65535, 65535, 65535},      {2147483647, 2147483647, 0, 0},     {100, 40, 99, 39},
  };
  for (const TerminalSize& size : sizes) {
    const TerminalSize bounded = host::boundedSize(size);
    EXPECT_LE(bounded.columns, host::kMostColumns);
    EXPECT_LE(bounded.rows, host::kMostRows);
    for (const P protocol : {P::Symbols, P::Sixel, P::Kitty, P::ITerm2}) {
      // The layout gets the raw size, not the bounded one, so it has to apply the same bounds
      // itself for the checks below to hold.
      const auto layout = layoutPicture(protocol, size, 640, 480);
      ASSERT_TRUE(layout) << size.columns << " x " << size.rows;
      EXPECT_GE(layout->cellWidth, 1);
      EXPECT_LE(layout->cellWidth, host::kMostCellPixels);
      EXPECT_GE(layout->cellHeight, 1);
      EXPECT_LE(layout->cellHeight, host::kMostCellPixels);
      EXPECT_LE(layout->column + layout->columns, bounded.columns);
      EXPECT_LE(layout->row + layout->rows, bounded.rows);
      // Graphics are never enlarged past the picture's own pixels; symbols have a limit in cells
      // instead.
      if (protocol != P::Symbols) {
        EXPECT_LE(layout->width, 640);
        EXPECT_LE(layout->height, 480);
      } else {
        EXPECT_LE(layout->columns, host::kMostSymbolColumns);
        EXPECT_LE(layout->rows, host::kMostSymbolRows);
      }
    }
  }
}

}  // namespace
