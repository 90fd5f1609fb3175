/*
 * Prints strings through display::printLine on an emulated VGA machine and checks pixels, cursor
 * and host output afterwards. The base fixture powers the machine on, sets up string storage and
 * switches to mode 12. Derived fixtures change only its two settings, the startup row count and
 * whether handle 1 is a stream, and they do so before SetUp reads them. Many screen tests first
 * paint a background colour, so a cell that printing should leave alone can be told from one it
 * drew or blanked. The screen, the cursor and the text colour are shared global state, so tables
 * of cases reset what they depend on before each case.
 */
#include "display/text_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "display/raster_surface.h"
#include "display/screen_mode.h"
#include "fake_host.h"
#include "keyboard/keyboard_state.h"
#include "numeric/string_value.h"
#include "platform/font.h"
#include "platform/pc.h"

namespace {

using display::ArgumentList;
using testing_support::exitStatusOf;

constexpr int kWidth = 640, kHeight = 480;
// Differs from 0, which fills blanked cells, and from 4 and 15, the text colours used here, so a
// cell still in this colour was not touched.
constexpr int kBackground = 9;  // what the "picture" under the text is painted in

class BellCountingHost : public testing_support::FakeHost {
 public:
  int bells = 0;
  void bell() override { ++bells; }
};

// Writes straight into the four VGA planes, bypassing the display code under test. A row is 80
// bytes of eight pixels each, leftmost pixel in the high bit, and plane k holds bit k of the
// colour. For x = 10, y = 2 the byte is 2 * 80 + 1 = 161 and the mask 0x80 >> 2 = 0x20. The caller
// must keep x and y on the screen, as nothing is range-checked.
void setPixel(int x, int y, int colour) {
  const int offset = y * 80 + x / 8;
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
  for (int k = 0; k < 4; ++k) {
    std::uint8_t& b = platform::pc.vga.planes[k][offset];
    b = (colour >> k) & 1 ? static_cast<std::uint8_t>(b | mask)
                          : static_cast<std::uint8_t>(b & ~mask);
  }
}

void fillScreen(int colour) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) setPixel(x, y, colour);
  }
}

// Whether the cell (1-based) of a grid of `height`-pixel cells shows the glyph of `character`
// in `colour` on colour 0.
bool cellShows(int row, int column, std::uint8_t character, int colour, int height = 16) {
  for (int line = 0; line < height; ++line) {
    const std::uint8_t bits =
        height == 8 ? platform::kFont8x8[character][line] : platform::kFont8x16[character][line];
    for (int bit = 0; bit < 8; ++bit) {
      // Glyph rows keep their leftmost pixel in bit 7, so bit 0 of the loop reads bit 7 of the
      // byte. Unset pixels must be 0, so a glyph drawn over the picture without clearing its cell
      // fails.
      const bool set = (bits >> (7 - bit)) & 1;
      const int pixel = display::readPixel((column - 1) * 8 + bit, (row - 1) * height + line);
      if (pixel != (set ? colour : 0)) return false;
    }
  }
  return true;
}

// The cell's one colour, or nullopt when it holds more than one.
std::optional<int> cellColour(int row, int column, int height = 16) {
  const int first = display::readPixel((column - 1) * 8, (row - 1) * height);
  for (int line = 0; line < height; ++line) {
    for (int bit = 0; bit < 8; ++bit) {
      if (display::readPixel((column - 1) * 8 + bit, (row - 1) * height + line) != first) {
        return std::nullopt;
      }
    }
  }
  return first;
}

bool rowIsColour(int row, int colour, int height = 16) {
  for (int column = 1; column <= 80; ++column) {
    // A cell of mixed colours yields nullopt, which compares unequal to every colour, so one stray
    // pixel fails the row.
    if (cellColour(row, column, height) != colour) return false;
  }
  return true;
}

// Sets the display code's own cursor, 1-based and stored in bytes. It draws nothing and does not
// touch the VGA's cursor fields.
void placeCursor(int row, int column) {
  display::state.textCursor = {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)};
}

// Widened to int so that the result has the same type as std::make_pair(2, 1) in the expectations.
std::pair<int, int> cursor() {
  return {display::state.textCursor.row, display::state.textCursor.column};
}

// Mode 12 switched on from a text screen whose DOS cursor stood in the middle.
class TextOutput : public ::testing::Test {
 protected:
  // GoogleTest calls this after the fixture's constructor, which is why derived fixtures set
  // toStream and startupTextRows there: a later change would have no effect on the machine's
  // configuration.
  void SetUp() override {
    platform::MachineConfig config;
    config.handle1 = toStream ? platform::HandleKind::Stream : platform::HandleKind::Console;
    config.startupTextRows = startupTextRows;
    testing_support::powerOn(host, config);
    // The display state must agree with the handle kind given to the machine above, since both
    // describe the same standard output.
    display::state.stdoutIsConsole = !toStream;
    keyboard::state.stdinIsConsole = false;  // no key prompt after an error
    ASSERT_TRUE(numeric::setUpStringStorage(21058));
    // Placed away from the corner before the mode switch, so that text appearing at row 1, column
    // 1 afterwards shows that the switch moved the cursor home.
    placeCursor(12, 40);
    display::setScreenMode(ArgumentList{12});
  }
  void print(const std::string& text) { display::printLine(numeric::literalString(text)); }
  bool toStream = false;
  int startupTextRows = 25;
  BellCountingHost host;
};

TEST_F(TextOutput, SetColorTakesOneSlotOfZeroToFifteen) {
  struct Case {
    ArgumentList arguments;
    int status;  // -1: accepted
    int colour;  // the text colour afterwards, or when the error's ending began
  };
  const std::optional<std::int16_t> omitted;
  const Case table[] = {
      {ArgumentList{4}, -1, 4},
      {ArgumentList{0}, -1, 0},
      {ArgumentList{15}, -1, 15},
      {ArgumentList{}, -1, 15},
      {ArgumentList{omitted}, -1, 15},
      {ArgumentList{16}, 5, 15},
      {ArgumentList{255}, 5, 15},
      {ArgumentList{256}, 5, 15},
      {ArgumentList{-1}, 5, 15},
      {ArgumentList{4, omitted}, 5, 4},
      {ArgumentList{4, 1}, 5, 4},
      {ArgumentList{omitted, omitted}, 5, 15},
      {ArgumentList{omitted, 300}, 5, 15},
  };
  int colourAtEnding = -1;
  // Samples the colour as the error's ending starts, so a rejected call is judged by what it had
  // set up to then. With slots 4 and 1 the expected colour is 4: the first slot has taken effect
  // before the surplus one raises error 5.
  host.onEnding = [&] { colourAtEnding = display::state.foregroundColor; };
  for (const Case& c : table) {
    // Every case starts from 15, so the result for an omitted slot does not depend on the colour
    // the previous case left.
    display::state.foregroundColor = 15;
    colourAtEnding = -1;
    const int status = exitStatusOf([&] { display::setColor(c.arguments); });
    EXPECT_EQ(status, c.status) << "slots " << c.arguments.count;
    EXPECT_EQ(status == -1 ? display::state.foregroundColor : colourAtEnding, c.colour)
        << "slots " << c.arguments.count;
  }
}

TEST_F(TextOutput, TheCreditLineInColourFourOverThePicture) {
  fillScreen(kBackground);
  display::setColor(ArgumentList{4});
  const std::string credit = "Sia programa parase Kantrupas";
  print(credit);
  for (std::size_t i = 0; i < credit.size(); ++i) {
    EXPECT_TRUE(cellShows(1, static_cast<int>(i) + 1, credit[i], 4)) << "column " << i + 1;
  }
  // The credit line is 29 characters long, so column 30 is the first cell after it; ending the
  // line must not blank the rest of the row.
  EXPECT_EQ(cellColour(1, 30), kBackground);
  EXPECT_TRUE(rowIsColour(2, kBackground));
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
  // DOS's next output would follow the text.
  EXPECT_EQ(platform::pc.vga.cursorRow, 1);
  // The VGA's cursor counts from 0, so row 1, column 0 here is the same cell as row 2, column 1 in
  // the display state.
  EXPECT_EQ(platform::pc.vga.cursorColumn, 0);
}

TEST_F(TextOutput, TheFirstLineAfterTheModeSwitchIsAtTheTopLeft) {
  print("X");
  EXPECT_TRUE(cellShows(1, 1, 'X', 15));
}

TEST_F(TextOutput, AnEmptyStringOnlyEndsTheLine) {
  fillScreen(kBackground);
  placeCursor(7, 33);
  print("");
  EXPECT_EQ(cursor(), std::make_pair(8, 1));
  for (int row = 1; row <= 30; ++row) EXPECT_TRUE(rowIsColour(row, kBackground)) << row;
}

// Filling column 80 and then ending the line must advance one row, not two. The second print
// confirms it by landing on row 2, directly below the full row.
TEST_F(TextOutput, EightyCharactersFillTheRowWithoutAnEmptyRowAfter) {
  fillScreen(kBackground);
  std::string text;
  for (int i = 0; i < 80; ++i) text.push_back(static_cast<char>('A' + i % 26));
  print(text);
  for (int c = 1; c <= 80; ++c) EXPECT_TRUE(cellShows(1, c, text[c - 1], 15)) << c;
  EXPECT_TRUE(rowIsColour(2, kBackground));
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
  print("x");
  EXPECT_TRUE(cellShows(2, 1, 'x', 15));
}

TEST_F(TextOutput, AHundredCharactersWrapTheirLastTwenty) {
  fillScreen(kBackground);
  std::string text;
  for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>('0' + i % 10));
  placeCursor(4, 1);
  print(text);
  for (int c = 1; c <= 80; ++c) EXPECT_TRUE(cellShows(4, c, text[c - 1], 15)) << c;
  // The string is indexed from 0, so text[79 + c] starts at index 80, the 81st character, for
  // column 1.
  for (int c = 1; c <= 20; ++c) EXPECT_TRUE(cellShows(5, c, text[79 + c], 15)) << c;
  EXPECT_EQ(cellColour(5, 21), kBackground);
  EXPECT_EQ(cursor(), std::make_pair(6, 1));
}

// The whole string is measured before anything is drawn. Ten characters from column 75 would reach
// column 84, so they move to row 6 and leave the rest of row 5 untouched; six end exactly at
// column 80 and stay.
TEST_F(TextOutput, AStringThatDoesNotFitTheRestOfTheLineStartsANewOne) {
  fillScreen(kBackground);
  placeCursor(5, 75);
  print("0123456789");
  for (int c = 75; c <= 80; ++c) EXPECT_EQ(cellColour(5, c), kBackground) << c;
  for (int c = 1; c <= 10; ++c) EXPECT_TRUE(cellShows(6, c, '0' + c - 1, 15)) << c;
  EXPECT_EQ(cursor(), std::make_pair(7, 1));
  // Six characters just fit.
  placeCursor(9, 75);
  print("abcdef");
  for (int c = 75; c <= 80; ++c) EXPECT_TRUE(cellShows(9, c, 'a' + c - 75, 15)) << c;
  EXPECT_EQ(cursor(), std::make_pair(10, 1));
}

// Every pixel different along both axes, so that a move shows where each came from.
int patternAt(int x, int y) {
  return (x / 8 + y * 3) % 16;
}

TEST_F(TextOutput, ALineEndOnRowTwentyNineScrollsTheWindow) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) setPixel(x, y, patternAt(x, y));
  }
  placeCursor(29, 1);
  print("");
  EXPECT_EQ(cursor(), std::make_pair(29, 1));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Three bands with 16-pixel cells: rows 1 to 28 (y below 448) take what was one text row
      // lower, row 29 (448 to 463) is blanked to 0, and row 30 (from 464) lies outside the window
      // and keeps its pixels.
      const int expected = y < 448 ? patternAt(x, y + 16) : y < 464 ? 0 : patternAt(x, y);
      ASSERT_EQ(display::readPixel(x, y), expected) << x << "," << y;
    }
  }
}

// Each line end at the bottom moves the window up one row, so Z goes from 29 to 28 and then to 27
// when Q is printed. Q itself is not carried along.
TEST_F(TextOutput, TextOnTheBottomRowsMovesWithTheScroll) {
  placeCursor(29, 1);
  print("Z");
  EXPECT_TRUE(cellShows(28, 1, 'Z', 15));
  EXPECT_TRUE(rowIsColour(29, 0));
  // Row 30 lies below the window: its text stays, and the line end scrolls from row 29.
  placeCursor(30, 1);
  print("Q");
  EXPECT_TRUE(cellShows(30, 1, 'Q', 15));
  EXPECT_TRUE(cellShows(27, 1, 'Z', 15));
  EXPECT_EQ(cursor(), std::make_pair(29, 1));
}

// One print from a given cursor position. Only the listed cells are checked, along with the cursor
// after the line end that printLine adds.
struct ControlCase {
  const char* what;
  std::pair<int, int> start;
  std::string text;
  std::vector<std::tuple<int, int, char>> cells;  // glyphs to be found afterwards
  std::pair<int, int> after;
};

TEST_F(TextOutput, ControlBytesOnTheScreen) {
  const std::string right80(80, '\x1C');
  // The final cursor includes that line end. On row 29 it also scrolls, so an X drawn at row 29,
  // column 80 is looked for on row 28. Left from row 5, column 1 goes to row 4, column 80; X fills
  // that cell and the line end leads back to row 5. Tab stops are 8 columns apart (1, 9, 17), so a
  // tab at column 80 writes a single space and b starts the next row. The last string gives its
  // length because it begins with a zero byte.
  const std::vector<ControlCase> table = {
      {"tab", {1, 1}, "a\tb", {{1, 1, 'a'}, {1, 9, 'b'}}, {2, 1}},
      {"tab from a tab stop", {3, 9}, "\tb", {{3, 17, 'b'}}, {4, 1}},
      {"tab at column 80",
       {3, 1},
       std::string(79, '.') + "\tb",
       {{3, 80, ' '}, {4, 1, 'b'}},
       {5, 1}},
      {"carriage return", {3, 1}, "ab\rcd", {{3, 2, 'b'}, {4, 1, 'c'}, {4, 2, 'd'}}, {5, 1}},
      {"line feed", {3, 1}, "ab\ncd", {{3, 2, 'b'}, {4, 1, 'c'}, {4, 2, 'd'}}, {5, 1}},
      {"top of the window", {5, 3}, "\x0BX", {{1, 1, 'X'}}, {2, 1}},
      {"right", {1, 1}, "\x1C\x1CX", {{1, 3, 'X'}}, {2, 1}},
      {"right past 80", {5, 1}, right80 + "X", {{6, 1, 'X'}}, {7, 1}},
      {"right past 80 on the bottom row", {29, 1}, right80 + "X", {{28, 80, 'X'}}, {29, 1}},
      {"left from column 1", {5, 1}, "\x1DX", {{4, 80, 'X'}}, {5, 1}},
      {"left on the top row", {1, 1}, "\x1DX", {{1, 1, 'X'}}, {2, 1}},
      {"left", {1, 5}, "\x1DX", {{1, 4, 'X'}}, {2, 1}},
      {"up", {5, 4}, "\x1EX", {{4, 4, 'X'}}, {5, 1}},
      {"up on the top row", {1, 4}, "\x1EX", {{1, 4, 'X'}}, {2, 1}},
      {"up below the window", {30, 4}, "\x1EX", {{30, 4, 'X'}}, {29, 1}},
      {"down", {5, 4}, "\x1FX", {{6, 4, 'X'}}, {7, 1}},
      {"down on the bottom row", {29, 4}, "\x1FX", {{28, 4, 'X'}}, {29, 1}},
      {"bell", {1, 1}, "a\ab", {{1, 1, 'a'}, {1, 2, 'b'}}, {2, 1}},
      {"control bytes with glyphs",
       {1, 1},
       std::string("\x00\x01\x06\x08\x0E\x1B\x7F\xFF", 8),
       {{1, 1, '\x00'},
        {1, 2, '\x01'},
        {1, 3, '\x06'},
        {1, 4, '\x08'},
        {1, 5, '\x0E'},
        {1, 6, '\x1B'},
        {1, 7, '\x7F'},
        {1, 8, '\xFF'}},
       {2, 1}},
  };
  for (const ControlCase& c : table) {
    SCOPED_TRACE(c.what);
    // Repainted for each case, so a glyph left by an earlier one cannot satisfy this one's checks.
    fillScreen(kBackground);
    placeCursor(c.start.first, c.start.second);
    print(c.text);
    for (const auto& [row, column, character] : c.cells) {
      EXPECT_TRUE(cellShows(row, column, static_cast<std::uint8_t>(character), 15))
          << row << "," << column;
    }
    EXPECT_EQ(cursor(), c.after);
  }
}

// From column 1 the tab covers columns 1 to 8 in colour 0, rather than skipping over the picture.
// Column 10, past the X, keeps the picture.
TEST_F(TextOutput, TheTabWritesSpacesThatBlankTheirCells) {
  fillScreen(kBackground);
  print("\tX");
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(cellColour(1, c), 0) << c;
  EXPECT_TRUE(cellShows(1, 9, 'X', 15));
  EXPECT_EQ(cellColour(1, 10), kBackground);
}

TEST_F(TextOutput, TheBellSoundsThroughDosAndDrawsNothing) {
  fillScreen(kBackground);
  print("\a");
  EXPECT_EQ(host.bells, 1);
  EXPECT_TRUE(rowIsColour(1, kBackground));
}

TEST_F(TextOutput, FormFeedClearsTheWindowAndTheLastRow) {
  fillScreen(kBackground);
  placeCursor(7, 7);
  print("ab\x0CX");
  EXPECT_TRUE(cellShows(1, 1, 'X', 15));
  for (int row = 1; row <= 30; ++row) {
    // Row 1 starts at column 2 because the X printed after the form feed stands in column 1.
    // Everything else must be blank, including the ab drawn on row 7 and row 30 outside the
    // window.
    for (int c = row == 1 ? 2 : 1; c <= 80; ++c)
      ASSERT_EQ(cellColour(row, c), 0) << row << "," << c;
  }
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
}

// Printing consumes a temporary string: the count is back to 0 after the call, so the caller must
// not use or release t again. The two glyphs show that its bytes were read before that.
TEST_F(TextOutput, ATemporaryIsReleased) {
  const numeric::StringValue t = numeric::makeTemporary(2);
  numeric::temporaryBytes(t)[0] = 'o';
  numeric::temporaryBytes(t)[1] = 'k';
  display::printLine(t);
  EXPECT_EQ(numeric::temporaryCount(), 0);
  EXPECT_TRUE(cellShows(1, 1, 'o', 15));
  EXPECT_TRUE(cellShows(1, 2, 'k', 15));
}

// Mode 12 switched on from a text screen of 80 x 60: the grid keeps its 60 rows, of 8 x 8 cells.
class TextOutputOnSixtyRows : public TextOutput {
 protected:
  TextOutputOnSixtyRows() { startupTextRows = 60; }
};

TEST_F(TextOutputOnSixtyRows, TheGridHasSixtyRowsOfEightPixelCells) {
  EXPECT_EQ(display::state.textRows, 60);
  EXPECT_EQ(display::state.textWindow.top, 1);
  // The window leaves out the last row, as it does with 30 rows, where scrolling starts from row
  // 29.
  EXPECT_EQ(display::state.textWindow.bottom, 59);
  fillScreen(kBackground);
  placeCursor(40, 5);
  print("Hi!");
  // Row 40 covers pixel rows 312 to 319.
  EXPECT_TRUE(cellShows(40, 5, 'H', 15, 8));
  EXPECT_TRUE(cellShows(40, 6, 'i', 15, 8));
  EXPECT_TRUE(cellShows(40, 7, '!', 15, 8));
  EXPECT_EQ(cellColour(40, 8, 8), kBackground);
  EXPECT_TRUE(rowIsColour(39, kBackground, 8));
  EXPECT_TRUE(rowIsColour(41, kBackground, 8));
  EXPECT_EQ(cursor(), std::make_pair(41, 1));
}

TEST_F(TextOutputOnSixtyRows, ALineEndOnRowFiftyNineScrollsByEightPixelRows) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) setPixel(x, y, patternAt(x, y));
  }
  placeCursor(59, 1);
  print("");
  EXPECT_EQ(cursor(), std::make_pair(59, 1));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The same three bands with 8-pixel cells: 58 rows move up (58 * 8 = 464), row 59 is blanked
      // and row 60 stays. Eight pixel rows add 24 to the pattern, which is 8 modulo 16, so a band
      // that failed to move would show the wrong colour.
      const int expected = y < 464 ? patternAt(x, y + 8) : y < 472 ? 0 : patternAt(x, y);
      ASSERT_EQ(display::readPixel(x, y), expected) << x << "," << y;
    }
  }
  // Text on row 60, below the window, stays; its line end scrolls from row 59.
  placeCursor(60, 1);
  print("Q");
  EXPECT_TRUE(cellShows(60, 1, 'Q', 15, 8));
  EXPECT_EQ(cursor(), std::make_pair(59, 1));
}

TEST_F(TextOutputOnSixtyRows, FormFeedClearsTheWindowAndRowSixty) {
  fillScreen(kBackground);
  placeCursor(33, 7);
  print("\x0CX");
  EXPECT_TRUE(cellShows(1, 1, 'X', 15, 8));
  // Row 1 is left out because it holds the X.
  for (int row = 2; row <= 60; ++row) EXPECT_TRUE(rowIsColour(row, 0, 8)) << row;
}

class TextOutputToAStream : public TextOutput {
 protected:
  TextOutputToAStream() { toStream = true; }
};

// The string's own bytes, whatever they are; only the line ends printLine makes become CR LF.
TEST_F(TextOutputToAStream, TheBytesGoToStandardOutputWithCrLfLineEnds) {
  std::string eighty, hundred, everyByte;
  for (int i = 0; i < 80; ++i) eighty.push_back(static_cast<char>('A' + i % 26));
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>('0' + i % 10));
  for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<char>(i));
  struct Case {
    std::pair<int, int> start;
    std::string text, output;
    std::pair<int, int> after;
  };
  // On a stream the cursor is still tracked, but by simpler rules. The 100 characters advance it
  // one row, not two, and the ten from row 5, column 75 get a CR LF in front, so the row goes from
  // 5 to 7.
  std::vector<Case> table = {
      {{1, 1}, "Sia programa parase Kantrupas", "Sia programa parase Kantrupas\r\n", {2, 1}},
      {{1, 1}, "", "\r\n", {2, 1}},
      {{1, 1}, eighty, eighty + "\r\n", {2, 1}},
      {{1, 1}, hundred, hundred + "\r\n", {2, 1}},            // no line end where the screen wraps
      {{5, 75}, "0123456789", "\r\n0123456789\r\n", {7, 1}},  // too long for the rest
      {{5, 75}, "abcdef", "abcdef\r\n", {6, 1}},
      {{1, 1}, everyByte, everyByte + "\r\n", {2, 1}},
  };
  // Each control byte, those that act on the screen and those that show a glyph there.
  for (int b = 0; b < 0x20; ++b) {
    // The byte is appended as a char, so b = 0 stays inside the string instead of ending it. The
    // cursor is expected one row down for every value, CR and LF included.
    const std::string text = std::string("a") + static_cast<char>(b) + "b";
    table.push_back({{3, 1}, text, text + "\r\n", {4, 1}});
  }
  table.push_back({{3, 1}, "\x7F\xFF", "\x7F\xFF\r\n", {4, 1}});
  fillScreen(kBackground);
  for (const Case& c : table) {
    // Emptied each time, so the comparison sees the output of one print only.
    host.output.clear();
    placeCursor(c.start.first, c.start.second);
    print(c.text);
    EXPECT_EQ(host.output, c.output) << testing::PrintToString(c.text);
    EXPECT_EQ(cursor(), c.after) << testing::PrintToString(c.text);
  }
  EXPECT_EQ(host.bells, 0);  // the bell byte is standard output's, as any other
  // Checked once after all cases: no string, control bytes included, may have drawn or scrolled
  // anything on the screen.
  for (int row = 1; row <= 30; ++row) EXPECT_TRUE(rowIsColour(row, kBackground)) << row;
}

// Only the line end moves the row: 29 stays 29, as after a scroll, and 30 goes back to 29. The CR,
// LF and 0x0B inside the last string do not count, so row 3 becomes 4.
TEST_F(TextOutputToAStream, TheLineEndsAreCountedAsOnTheScreen) {
  placeCursor(29, 1);
  print("abc");
  EXPECT_EQ(cursor(), std::make_pair(29, 1));
  placeCursor(30, 1);
  print("abc");
  EXPECT_EQ(cursor(), std::make_pair(29, 1));
  placeCursor(3, 1);
  print("a\rb\nc\x0B");
  EXPECT_EQ(cursor(), std::make_pair(4, 1));
}

}  // namespace
