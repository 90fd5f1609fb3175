#include "display/text_output.h"

#include <cstdint>
#include <span>
#include <vector>

#include "display/raster_surface.h"
#include "errors/run_time_errors.h"
#include "platform/pc.h"

namespace display {
namespace {

namespace videoBios = platform::videoBios;

constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kHome = 0x0B;
constexpr std::uint8_t kClearWindow = 0x0C;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kCursorRight = 0x1C;
constexpr std::uint8_t kCursorLeft = 0x1D;
constexpr std::uint8_t kCursorUp = 0x1E;
constexpr std::uint8_t kCursorDown = 0x1F;
constexpr int kTabWidth = 8;

[[noreturn]] void illegalFunctionCall() {
  errors::raiseRunTimeError(errors::kIllegalFunctionCall);
}

void placeBiosCursor(int row, int column) {
  videoBios::setCursorPosition(static_cast<std::uint8_t>(row - 1),
                               static_cast<std::uint8_t>(column - 1));
}

// Spaces across a whole text row in the scroll fill colour: its cells become that colour.
void blankRow(int row) {
  placeBiosCursor(row, 1);
  videoBios::writeCharacterAttribute(' ', state.mode->scrollFillColor, state.textColumns);
}

// printLine's work on the TextCursor: drawing on the screen, or, when handle 1 is not the
// console, collecting the bytes for standard output instead.
class LineWriter {
 public:
  explicit LineWriter(bool drawing) : drawing_(drawing) {}

  int columnsLeft() const {
    const int column = state.textCursor.column;
    return column > state.textColumns ? 0 : state.textColumns - (column - 1);
  }
  bool atLineStart() const { return state.textCursor.column == 1; }

  // One byte on the screen: drawn, or acting as a control byte.
  void write(std::uint8_t b) {
    switch (b) {
      case kBell:
        platform::dos::consoleOutput(kBell);
        return;
      case kTab:
        do {
          drawByte(' ');
        } while ((state.textCursor.column - 1) % kTabWidth != 0);
        return;
      case kLineFeed:
      case kCarriageReturn:
        endLine();
        return;
      case kHome:
        moveTo(state.textWindow.top, 1);
        return;
      case kClearWindow:
        clearWindow();
        return;
      case kCursorRight:
        cursorRight();
        return;
      case kCursorLeft:
        cursorLeft();
        return;
      case kCursorUp:
        if (insideWindow() && row() != state.textWindow.top) moveTo(row() - 1, column());
        return;
      case kCursorDown:
        if (insideWindow() && row() != state.textWindow.bottom) moveTo(row() + 1, column());
        return;
      default:
        drawByte(b);  // every other byte shows its glyph, the other control bytes included
        return;
    }
  }

  // The bytes as they are, for standard output: none of them acts on the TextCursor there.
  void writeAsIs(std::span<const std::uint8_t> bytes) {
    output_.insert(output_.end(), bytes.begin(), bytes.end());
  }

  void endLine() {
    const TextWindow& window = state.textWindow;
    int newRow = row();
    if (newRow >= state.textRows) newRow = window.bottom;  // the last row lies below the window
    if (newRow == window.bottom) {
      scrollWindow();
    } else {
      ++newRow;
    }
    moveTo(newRow, 1);
    if (!drawing_) {
      output_.push_back('\r');
      output_.push_back('\n');
    }
  }

  // Hand the collected bytes to DOS; on the screen, leave the BIOS cursor at the TextCursor so
  // that what DOS writes next follows the text.
  void finish() {
    flush();
    if (drawing_) placeBiosCursor(row(), column());
  }

 private:
  static int row() { return state.textCursor.row; }
  static int column() { return state.textCursor.column; }
  static void moveTo(int newRow, int newColumn) {
    state.textCursor.row = static_cast<std::uint8_t>(newRow);
    state.textCursor.column = static_cast<std::uint8_t>(newColumn);
  }
  static bool insideWindow() {
    return row() >= state.textWindow.top && row() <= state.textWindow.bottom;
  }

  void drawByte(std::uint8_t b) {
    if (column() > state.textColumns) endLine();
    placeBiosCursor(row(), column());
    videoBios::writeCharacterAttribute(b, state.foregroundColor);
    moveTo(row(), column() + 1);
  }

  // Text rows below the top move up one row over the full width; the bottom row is filled.
  void scrollWindow() {
    if (!drawing_) return;
    videoBios::scrollUp(state.textWindow.top - 1, state.textWindow.bottom - 1,
                        state.mode->scrollFillColor);
  }

  void clearWindow() {
    for (int r = state.textWindow.top; r <= state.textWindow.bottom; ++r) blankRow(r);
    blankRow(state.textRows);
    moveTo(state.textWindow.top, 1);
  }

  void cursorRight() {
    if (column() < state.textColumns) {
      moveTo(row(), column() + 1);
    } else if (insideWindow() && row() < state.textWindow.bottom) {
      moveTo(row() + 1, 1);
    } else {
      moveTo(row(), state.textColumns);
    }
  }

  void cursorLeft() {
    if (column() > 1) {
      moveTo(row(), column() - 1);
    } else if (insideWindow() && row() > state.textWindow.top) {
      moveTo(row() - 1, state.textColumns);
    }
  }

  void flush() {
    if (output_.empty()) return;
    platform::dos::writeHandle1(output_.data(), output_.size());
    output_.clear();
  }

  bool drawing_;
  std::vector<std::uint8_t> output_;
};

}  // namespace

void setColor(const ArgumentList& arguments) {
  noteDisplayUsed();
  for (int i = 0; i < arguments.count; ++i) {
    const auto value = arguments.slots[i];
    if (value && (*value < 0 || *value > 255)) illegalFunctionCall();
  }
  if (const auto foreground = arguments.slot(0)) {
    if (*foreground > state.mode->highestAttribute) illegalFunctionCall();
    state.foregroundColor = static_cast<ColorIndex>(*foreground);
  }
  // The background cannot be set: the cells behind glyphs are always colour 0.
  if (arguments.count > 1) illegalFunctionCall();
}

void printLine(const numeric::StringValue& text) {
  noteDisplayUsed();
  LineWriter writer(state.stdoutIsConsole);
  const auto bytes = numeric::stringBytes(text);
  if (static_cast<int>(bytes.size()) > writer.columnsLeft() && !writer.atLineStart()) {
    writer.endLine();
  }
  if (state.stdoutIsConsole) {
    for (const std::uint8_t b : bytes) writer.write(b);
  } else {
    writer.writeAsIs(bytes);
  }
  numeric::releaseIfTemporary(text);
  writer.endLine();
  writer.finish();
}

}  // namespace display
