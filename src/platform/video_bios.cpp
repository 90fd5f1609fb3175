/*
 * Carries out the video services directly on the shared pc.vga: text mode changes character cells,
 * while mode 12h draws glyphs into the four bit planes. Row offsets come from the current
 * fontHeight and loop limits from textRows, so setting a mode or loading the small font changes
 * how later calls address the screen. Graphics drawing also widens the drawn box, which anyone
 * copying the picture relies on. Teletype output builds on the glyph drawing and the scrolling,
 * and is the one output call that moves the cursor.
 */
#include "platform/video_bios.h"

#include <algorithm>
#include <cstring>

#include "platform/font.h"
#include "platform/pc.h"

namespace platform::videoBios {
namespace {

constexpr int kTallCell = 16;
constexpr int kSixtyRows = 60;

bool isGraphics() {
  return pc.vga.biosMode == 0x12;
}

int columns() {
  return Vga::kTextColumns;
}
int rows() {
  return pc.vga.textRows;
}
int cellHeight() {
  return pc.vga.fontHeight;
}

// Each plane takes the glyph's bits where the attribute has that plane's bit set, and zeros
// elsewhere. With bit 7 set the bits are XORed in, so drawing the same glyph twice brings the old
// picture back. The caller keeps row and column inside the grid, since nothing is checked here.
void drawGlyphCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  const int height = cellHeight();
  const std::uint8_t* glyph = height == 8 ? kFont8x8[character] : kFont8x16[character];
  const bool combine = (attribute & 0x80) != 0;
  pc.vga.noteDrawn(8 * column, row * height, 8 * column + 7, (row + 1) * height - 1);
  for (int line = 0; line < height; ++line) {
    const int offset = (row * height + line) * Vga::kBytesPerPlaneRow + column;
    for (int plane = 0; plane < 4; ++plane) {
      const std::uint8_t bits = (attribute >> plane) & 1 ? glyph[line] : 0;
      std::uint8_t& target = pc.vga.planes[plane][offset];
      target = combine ? static_cast<std::uint8_t>(target ^ bits) : bits;
    }
  }
}

// The text rows first .. last of the graphics screen, their whole width, as drawn.
void noteTextRowsDrawn(int first, int last) {
  pc.vga.noteDrawn(0, first * cellHeight(), Vga::kBytesPerPlaneRow * 8 - 1,
                   (last + 1) * cellHeight() - 1);
}

void fillGraphicsTextRow(int row, std::uint8_t colour) {
  const int rowBytes = cellHeight() * Vga::kBytesPerPlaneRow;
  noteTextRowsDrawn(row, row);
  for (int plane = 0; plane < 4; ++plane) {
    // The pixel rows of a text row lie one after another in a plane, so one fill covers them: 16 *
    // 80 = 1280 bytes with the tall font.
    std::memset(&pc.vga.planes[plane][row * rowBytes], (colour >> plane) & 1 ? 0xFF : 0x00,
                rowBytes);
  }
}

}  // namespace

void loadStandardPalette() {
  pc.vga.palette = kStandardPalette;
  for (int i = 0; i < 16; ++i) pc.vga.attributeMap[i] = static_cast<std::uint8_t>(i);
  pc.vga.border = 0;
}

// Cursor visibility is the one piece of cursor state left alone. A caller that wants 60 rows must
// load the small font after this call, because the tall cell is set again here.
void setVideoMode(std::uint8_t mode) {
  Vga& vga = pc.vga;
  vga.biosMode = mode;
  for (auto& plane : vga.planes) plane.fill(0);
  vga.noteAllDrawn();
  vga.textCells.fill(Vga::TextCell{});
  // The mode's own font: 8 x 16 cells, 30 rows on the graphics screen.
  vga.fontHeight = kTallCell;
  vga.textRows = mode == 0x12 ? Vga::kGraphicsRows / kTallCell : Vga::kTextRows;
  vga.cursorRow = 0;
  vga.cursorColumn = 0;
  vga.activePage = 0;
  loadStandardPalette();
}

void loadFont8x8For60Rows() {
  pc.vga.fontHeight = 8;
  pc.vga.textRows = kSixtyRows;
}

std::uint8_t currentVideoMode() {
  return pc.vga.biosMode;
}

bool answersFunctionalityQuery() {
  return pc.config.adapter == VideoAdapter::Vga;
}

bool supportsMode(std::uint8_t mode) {
  // The table of supported modes: an EGA stops at mode 10h.
  const std::uint8_t highest = pc.config.adapter == VideoAdapter::Vga ? 0x13 : 0x10;
  // Modes 08h to 0Ch are refused for both adapters; 12h passes for a VGA but not for an EGA.
  return mode <= 0x07 || (mode >= 0x0D && mode <= highest);
}

void setCursorPosition(std::uint8_t row, std::uint8_t column) {
  pc.vga.cursorRow = row;
  pc.vga.cursorColumn = column;
}

void setCursorVisible(bool visible) {
  pc.vga.cursorVisible = visible;
}

// Works on copies of the cursor, so the real one stays put. A run wraps at the right edge and is
// cut off below the last row: five characters from column 78 fill two cells there and three on the
// next row.
void writeCharacterAttribute(std::uint8_t character, std::uint8_t attribute, int count) {
  Vga& vga = pc.vga;
  int row = vga.cursorRow;
  int column = vga.cursorColumn;
  for (int i = 0; i < count && row < rows(); ++i) {
    if (isGraphics()) {
      drawGlyphCell(row, column, character, attribute);
    } else {
      vga.textCells[row * Vga::kTextColumns + column] = {character, attribute};
    }
    if (++column == columns()) {
      column = 0;
      ++row;
    }
  }
}

void scrollUp(int top, int bottom, std::uint8_t fill) {
  Vga& vga = pc.vga;
  // After clamping, top <= bottom holds, so the move length is never negative; with top equal to
  // bottom nothing moves and the row is just filled.
  top = std::clamp(top, 0, rows() - 1);
  bottom = std::clamp(bottom, top, rows() - 1);
  if (isGraphics()) {
    const int rowBytes = cellHeight() * Vga::kBytesPerPlaneRow;
    noteTextRowsDrawn(top, bottom);
    for (int plane = 0; plane < 4; ++plane) {
      std::uint8_t* base = vga.planes[plane].data();
      // Source and destination overlap by all but one text row, hence memmove. The bottom row is a
      // source of the move, so it may be filled only afterwards.
      std::memmove(base + top * rowBytes, base + (top + 1) * rowBytes, (bottom - top) * rowBytes);
    }
    fillGraphicsTextRow(bottom, fill & 0x0F);
  } else {
    auto* cells = vga.textCells.data();
    std::memmove(cells + top * Vga::kTextColumns, cells + (top + 1) * Vga::kTextColumns,
                 (bottom - top) * Vga::kTextColumns * sizeof(Vga::TextCell));
    std::fill_n(cells + bottom * Vga::kTextColumns, Vga::kTextColumns, Vga::TextCell{' ', fill});
  }
}

void teletype(std::uint8_t character, std::uint8_t attribute) {
  Vga& vga = pc.vga;
  // Keeps the column, so a line feed alone moves straight down; only a carriage return or a wrap
  // goes back to column 0.
  auto newLine = [&] {
    if (vga.cursorRow + 1 >= rows()) {
      scrollUp(0, rows() - 1, isGraphics() ? 0 : 0x07);
    } else {
      ++vga.cursorRow;
    }
  };
  switch (character) {
    case 0x0D:
      vga.cursorColumn = 0;
      return;
    case 0x0A:
      newLine();
      return;
    case 0x08:
      if (vga.cursorColumn > 0) --vga.cursorColumn;
      return;
    case 0x07:
      if (pc.host) pc.host->bell();
      return;
    default:
      break;
  }
  if (isGraphics()) {
    drawGlyphCell(vga.cursorRow, vga.cursorColumn, character, attribute);
  } else {
    // In text mode the cell keeps the attribute it had; the attribute argument counts only on the
    // graphics screen.
    vga.textCells[vga.cursorRow * Vga::kTextColumns + vga.cursorColumn].character = character;
  }
  // The wrap happens as soon as column 79 is written, so a character in the bottom right corner
  // scrolls the screen at once.
  if (++vga.cursorColumn >= columns()) {
    vga.cursorColumn = 0;
    newLine();
  }
}

}  // namespace platform::videoBios
