// setColor and printLine with any bytes from any cursor position the text grid allows, on the
// screen or, when handle 1 is not the console, to standard output. Checked against the text
// grid worked out cell by cell as the rules describe it, 30 rows of 8 x 16 cells or, from a
// 60-row text screen, 60 rows of 8 x 8: the cursor (always inside the grid), the glyphs and
// their colour, the scrolls of the text window, the last row below it, the bells, and
// the bytes written to standard output: the string's own, with CR LF for each line end.
#include <cstdint>
#include <string>
#include <vector>

#include "display/raster_surface.h"
#include "display/screen_mode.h"
#include "display/text_output.h"
#include "errors/run_time_errors.h"
#include "fuzzing.h"
#include "numeric/string_value.h"
#include "platform/font.h"

namespace {

using fuzzing::Input;
using fuzzing::Planes;
using fuzzing::require;

constexpr int kColumns = 80;
constexpr int kTop = 1;  // the text window's top row; its bottom is the row above the last

// The text grid as the rules describe it.
class Grid {
 public:
  Grid(Planes& screen, bool drawing, int rows, int row, int column, int color)
      : screen_(screen),
        drawing_(drawing),
        rows_(rows),
        bottom_(rows - 1),
        height_(rows == 60 ? 8 : 16),
        row_(row),
        column_(column),
        color_(color) {}

  void print(const std::string& bytes) {
    const int room = column_ > kColumns ? 0 : kColumns - (column_ - 1);
    if (static_cast<int>(bytes.size()) > room && column_ != 1) endLine();
    if (drawing_) {
      for (const char c : bytes) write(static_cast<std::uint8_t>(c));
    } else {
      output_ += bytes;  // no byte acts on the cursor there
    }
    endLine();
  }

  int row() const { return row_; }
  int column() const { return column_; }
  int bells() const { return bells_; }
  const std::string& output() const { return output_; }

 private:
  bool insideWindow() const { return row_ >= kTop && row_ <= bottom_; }

  void write(std::uint8_t b) {
    switch (b) {
      case 0x07:
        ++bells_;
        return;
      case 0x09:
        do {
          drawn(' ');
        } while ((column_ - 1) % 8 != 0);
        return;
      case 0x0A:
      case 0x0D:
        endLine();
        return;
      case 0x0B:
        row_ = kTop;
        column_ = 1;
        return;
      case 0x0C:
        for (int r = kTop; r <= bottom_; ++r) blank(r);
        blank(rows_);
        row_ = kTop;
        column_ = 1;
        return;
      case 0x1C:
        if (column_ < kColumns) {
          ++column_;
        } else if (insideWindow() && row_ < bottom_) {
          ++row_;
          column_ = 1;
        } else {
          column_ = kColumns;
        }
        return;
      case 0x1D:
        if (column_ > 1) {
          --column_;
        } else if (insideWindow() && row_ > kTop) {
          --row_;
          column_ = kColumns;
        }
        return;
      case 0x1E:
        if (insideWindow() && row_ != kTop) --row_;
        return;
      case 0x1F:
        if (insideWindow() && row_ != bottom_) ++row_;
        return;
      default:
        drawn(b);
        return;
    }
  }

  void drawn(std::uint8_t b) {
    if (column_ > kColumns) endLine();
    // The whole cell: glyph pixels in the text colour, the rest colour 0.
    for (int line = 0; line < height_; ++line) {
      const int offset = ((row_ - 1) * height_ + line) * 80 + (column_ - 1);
      const std::uint8_t glyph =
          height_ == 8 ? platform::kFont8x8[b][line] : platform::kFont8x16[b][line];
      for (int k = 0; k < 4; ++k) screen_[k][offset] = (color_ >> k) & 1 ? glyph : 0;
    }
    ++column_;
  }

  void endLine() {
    column_ = 1;
    if (row_ == rows_) row_ = bottom_;
    if (row_ == bottom_) {
      scroll();
    } else {
      ++row_;
    }
    if (!drawing_) output_ += "\r\n";
  }

  // The window's rows below its top move up one text row over the full width; its bottom row
  // becomes colour 0.
  void scroll() {
    if (!drawing_) return;
    const int rowBytes = height_ * 80;
    for (int k = 0; k < 4; ++k) {
      std::uint8_t* plane = screen_[k].data();
      std::memmove(plane + (kTop - 1) * rowBytes, plane + kTop * rowBytes,
                   (bottom_ - kTop) * rowBytes);
    }
    blank(bottom_);
  }

  void blank(int row) {
    if (!drawing_) return;
    const int rowBytes = height_ * 80;
    for (int k = 0; k < 4; ++k) std::memset(screen_[k].data() + (row - 1) * rowBytes, 0, rowBytes);
  }

  Planes& screen_;
  bool drawing_;
  int rows_, bottom_, height_;
  int row_, column_, color_;
  int bells_ = 0;
  std::string output_;
};

// Bytes for one printLine: from the input, often with control bytes and long runs.
std::string lineBytes(Input& in) {
  static constexpr char kSpecial[] = {'\a', '\t', '\n', '\v', '\f', '\r', 0x1C, 0x1D,
                                      0x1E, 0x1F, 0x00, 0x08, 0x1B, ' ',  'A',  '\xFF'};
  std::string bytes;
  const int pieces = in.below(8);
  for (int p = 0; p < pieces; ++p) {
    switch (in.below(4)) {
      case 0: {
        const int n = in.below(100);
        for (int i = 0; i < n && !in.empty(); ++i) bytes += static_cast<char>(in.byte());
        break;
      }
      case 1: {
        const int n = in.below(200);
        bytes.append(n, kSpecial[in.below(16)]);  // a run of one byte
        break;
      }
      case 2:
        bytes += kSpecial[in.below(16)];
        break;
      default: {
        const int n = in.between(1, 90);
        bytes.append(n, static_cast<char>('a' + in.below(26)));
        break;
      }
    }
  }
  if (bytes.size() > 32767) bytes.resize(32767);
  return bytes;
}

// The colour slots of setColor, and what they should do: error 5 for a value outside 0 to 255
// or above 15, or any slot after the first.
display::ArgumentList colorArguments(Input& in) {
  display::ArgumentList list;
  list.count = in.below(16) == 0 ? in.below(4) : 1;
  for (int i = 0; i < list.count; ++i) {
    if (in.below(8) == 0) continue;  // omitted
    list.slots[i] =
        in.below(8) == 0 ? in.take<std::int16_t>() : static_cast<std::int16_t>(in.below(18));
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t setup = in.byte();
  const bool drawing = (setup & 1) == 0;
  platform::MachineConfig config;
  config.startupTextRows = setup & 2 ? 60 : 25;
  testing_support::powerOnReportingToStream(testing_support::freshQuietHost(), config);
  testing_support::quietHost().keepOutput = true;
  if (drawing) {
    // Handle 1 the console: the text goes onto the screen.
    platform::pc.dos.handle1 = platform::HandleKind::Console;
    display::state.stdoutIsConsole = true;
  }
  numeric::setUpStringStorage(testing_support::kFullStringStorage);
  display::setScreenMode(display::ArgumentList{12});
  const int rows = setup & 2 ? 60 : 30;
  require(display::state.textRows == rows, "the grid keeps 60 rows, and has 30 otherwise");
  fuzzing::Noise noise(in.take<std::uint32_t>());
  for (auto& plane : platform::pc.vga.planes) {
    fuzzing::fillWithNoise(noise, plane.data(), platform::Vga::kPlaneBytes);
  }
  display::state.textCursor = display::TextCursor{static_cast<std::uint8_t>(in.between(1, rows)),
                                                  static_cast<std::uint8_t>(in.between(1, 81))};

  static Planes expected;
  for (int call = 0; call < 4 && !in.empty(); ++call) {
    expected = platform::pc.vga.planes;
    if (in.below(4) == 0) {
      const display::ArgumentList arguments = colorArguments(in);
      const int colorBefore = display::state.foregroundColor;
      int error = 0;
      for (int i = 0; i < arguments.count; ++i) {
        const auto v = arguments.slots[i];
        if (v && (*v < 0 || *v > 255)) error = errors::kIllegalFunctionCall;
      }
      if (const auto first = arguments.slot(0); first && *first > 15) {
        error = errors::kIllegalFunctionCall;
      }
      if (arguments.count > 1) error = errors::kIllegalFunctionCall;
      const int got = fuzzing::runKeeping([&] { display::setColor(arguments); });
      require(got == error, "setColor raises error 5 exactly as the rules say");
      if (got != 0) return 0;  // (on the console the report is written onto the screen)
      require(platform::pc.vga.planes == expected, "setColor draws nothing");
      const auto first = arguments.slot(0);
      require(display::state.foregroundColor == (first ? *first : colorBefore),
              "setColor sets the text colour, or keeps it when the slot is omitted");
      continue;
    }

    const std::string bytes = lineBytes(in);
    const int form = in.below(3);
    numeric::StringValue text = numeric::literalString(bytes);
    numeric::StringVariable variable;
    if (form == 1) {
      numeric::assignString(variable, text);
      text = variable.value();
    } else if (form == 2 && !bytes.empty()) {
      text = numeric::makeTemporary(static_cast<std::uint16_t>(bytes.size()));
      std::memcpy(numeric::temporaryBytes(text).data(), bytes.data(), bytes.size());
    }
    const int temporaries = numeric::temporaryCount();

    Grid grid(expected, drawing, rows, display::state.textCursor.row,
              display::state.textCursor.column, display::state.foregroundColor);
    grid.print(bytes);
    testing_support::FakeHost& host = testing_support::quietHost();
    host.output.clear();
    host.bells = 0;
    const int got = fuzzing::runKeeping([&] { display::printLine(text); });
    require(got == 0, "printLine raises no error");
    const display::TextCursor cursor = display::state.textCursor;
    require(cursor.row >= 1 && cursor.row <= rows && cursor.column >= 1 &&
                cursor.column <= kColumns + 1,
            "the cursor stays inside the text grid");
    require(cursor.row == grid.row() && cursor.column == grid.column(),
            "the cursor ends where the rules put it");
    require(platform::pc.vga.planes == expected,
            drawing ? "the text, the scrolls and the blanking are drawn as the rules say"
                    : "text for standard output draws nothing");
    if (drawing) {
      require(host.bells == grid.bells(), "each bell byte sounds the bell");
      require(host.output.empty(), "text on the screen writes nothing to standard output");
    } else {
      require(host.output == grid.output(),
              "standard output gets the string's bytes with CR LF line ends");
      require(host.bells == 0, "a bell byte for standard output is only a byte");
    }
    require(numeric::temporaryCount() == temporaries - (form == 2 && !bytes.empty() ? 1 : 0),
            "a temporary argument is released");
  }
  return 0;
}
