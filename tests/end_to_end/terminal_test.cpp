// The terminal host as a person at a terminal meets it: the real binary in a pseudo-terminal,
// the test as the terminal (answering its queries as a sixel or kitty terminal would, or not at
// all). What it draws is read back (sixels with libsixel's decoder), keys typed end it, and
// after every way of ending the terminal's modes are what they were and the alternate screen
// is left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pty_smear.h"
#include "run_binary.h"
#include "terminal_screens.h"

namespace {

using testing_support::alternateScreenLeft;
using testing_support::clearedBeforeLeaving;
using testing_support::pixelsUnlike;
using testing_support::PtySetup;
using testing_support::PtySmear;
using testing_support::RgbPicture;
using testing_support::runSmear;
using testing_support::sameModes;
using testing_support::TemporaryDirectory;
using testing_support::TerminalAnswer;

constexpr const char* kTerminalEnvironment[] = {"TERM=xterm-256color", "COLORTERM=truecolor"};
constexpr const char* kEnterAlternateScreen = "\x1b[?1049h";
// The picture is drawn after the screen is cleared.
constexpr const char* kClearScreen = "\x1b[2J";

std::vector<std::string> terminalEnvironment() {
  return {std::begin(kTerminalEnvironment), std::end(kTerminalEnvironment)};
}

// The screen after the program drew frames up to the 300th poll and then "?": the credit line
// shown, the program waiting for a key. The same in every host.
constexpr const char* kQuestionAtPoll = "300:?";

std::optional<RgbPicture> expectedPicture(const TemporaryDirectory& dir) {
  const std::string path = dir.file("expected.png");
  // The credit line goes on the screen, as it does when standard output is the terminal.
  const auto r = runSmear(
      {"--headless", "--stdout", "console", "--keys", kQuestionAtPoll, "--screenshot", path});
  if (r.status != 0) return std::nullopt;
  return testing_support::readPngFile(path);
}

TEST(TerminalEndToEnd, SixelsComposeTheScreenshot) {
  TemporaryDirectory dir;
  const auto expected = expectedPicture(dir);
  ASSERT_TRUE(expected);
  // 10 x 20 pixel cells: 640 x 480 fits with rows to spare, so it is drawn pixel for pixel,
  // from the 19th column and the 8th row.
  PtySetup setup;
  setup.columns = 100;
  setup.rows = 40;
  setup.pixelWidth = 1000;
  setup.pixelHeight = 800;
  setup.answer = TerminalAnswer::AsSixelTerminal;
  setup.environment = terminalEnvironment();
  setup.errorFile = dir.file("err");
  setup.arguments = {"--terminal", "--keys", kQuestionAtPoll, "--screenshot", dir.file("s.png")};
  PtySmear smear(setup);
  ASSERT_TRUE(smear.started());
  // Once the terminal shows what the program waits with, a key ends it.
  testing_support::SixelScreen screen(100, 40, 10, 20);
  std::size_t read = 0;
  int unlike = -1;
  ASSERT_TRUE(smear.readUntil([&](const std::string& output) {
    screen.read(output.substr(read));
    read = output.size();
    unlike = pixelsUnlike(screen.pixels().crop(180, 140, 640, 480), *expected);
    return unlike == 0;
  })) << unlike
      << " pixels are not the screen's";
  EXPECT_GT(screen.images(), 1) << "only the whole picture was sent";
  EXPECT_EQ(screen.failures(), 0);
  ASSERT_TRUE(smear.type("x"));
  const int status = smear.waitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << testing_support::readFile(dir.file("err"));

  // The screenshot of that moment is that picture.
  const auto screenshot = testing_support::readPngFile(dir.file("s.png"));
  ASSERT_TRUE(screenshot);
  EXPECT_EQ(screenshot->rgb, expected->rgb);
  EXPECT_TRUE(sameModes(smear.modes(), smear.modesBefore()));
  EXPECT_TRUE(alternateScreenLeft(smear.output));
}

// The character cells as a terminal would show them: the cursor's moves, the colours, the
// characters written.
class CellScreen {
 public:
  struct Cell {
    char32_t character = ' ';
    std::uint32_t foreground = 0, background = 0;
  };

  CellScreen(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows) {}

  void read(const std::string& output) {
    std::size_t i = 0;
    while (i < output.size()) {
      const auto byte = static_cast<unsigned char>(output[i]);
      if (byte == 0x1B) {
        i = escape(output, i);
      } else if (byte < 0x20) {
        ++i;
      } else {
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < output.size(); ++k) {
          c = c << 6 | (static_cast<unsigned char>(output[i + k]) & 0x3F);
        }
        put(c);
        i += length;
      }
    }
  }

  const Cell& at(int column, int row) const { return cells_[row * columns_ + column]; }

 private:
  std::size_t escape(const std::string& s, std::size_t i) {
    if (i + 1 >= s.size()) return s.size();
    const char kind = s[i + 1];
    if (kind == '[') {
      std::size_t end = i + 2;
      while (end < s.size() && s[end] >= 0x20 && s[end] <= 0x3F) ++end;
      if (end >= s.size()) return s.size();
      controlSequence(s.substr(i + 2, end - i - 2), s[end]);
      return end + 1;
    }
    if (kind == 'P' || kind == '_' || kind == ']') {
      const std::size_t end = s.find("\x1b\\", i + 2);
      return end == std::string::npos ? s.size() : end + 2;
    }
    return i + 2;
  }

  void controlSequence(const std::string& parameters, char final) {
    std::vector<int> n;
    std::size_t start = 0;
    while (start <= parameters.size()) {
      const std::size_t semicolon = parameters.find(';', start);
      const std::string one = parameters.substr(start, semicolon - start);
      n.push_back(one.empty() || one[0] == '?' ? 0 : std::atoi(one.c_str()));
      if (semicolon == std::string::npos) break;
      start = semicolon + 1;
    }
    if (final == 'H') {
      row_ = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
      column_ = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
    } else if (final == 'J' && n[0] == 2) {
      for (Cell& c : cells_) c = Cell{};
    } else if (final == 'm') {
      for (std::size_t k = 0; k < n.size(); ++k) {
        if (n[k] == 0) {
          foreground_ = background_ = 0;
        } else if ((n[k] == 38 || n[k] == 48) && k + 4 < n.size() + 0 && n[k + 1] == 2) {
          const std::uint32_t rgb =
              static_cast<std::uint32_t>(n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4]);
          (n[k] == 38 ? foreground_ : background_) = rgb;
          k += 4;
        }
      }
    }
  }

  void put(char32_t c) {
    if (row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_) {
      cells_[row_ * columns_ + column_] = Cell{c, foreground_, background_};
    }
    ++column_;
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  int column_ = 0, row_ = 0;
  std::uint32_t foreground_ = 0, background_ = 0;
};

// Cells whose colours are not the picture's: where the cell's part of the picture has one
// colour, what the cell shows is that colour exactly; elsewhere each colour it shows lies
// within the range of the part's colours (a mean of some of them).
int cellsUnlike(const CellScreen& screen, const RgbPicture& picture, int columns, int rows) {
  const int cellWidth = picture.width / columns, cellHeight = picture.height / rows;
  int unlike = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
      for (int y = row * cellHeight; y < (row + 1) * cellHeight; ++y) {
        for (int x = column * cellWidth; x < (column + 1) * cellWidth; ++x) {
          for (int c = 0; c < 3; ++c) {
            low[c] = std::min<int>(low[c], picture.at(x, y)[c]);
            high[c] = std::max<int>(high[c], picture.at(x, y)[c]);
          }
        }
      }
      const CellScreen::Cell& cell = screen.at(column, row);
      std::vector<std::uint32_t> shown;
      if (cell.character != 0x2588) shown.push_back(cell.background);  // not a full block
      if (cell.character != ' ') shown.push_back(cell.foreground);
      bool fits = true;
      for (std::uint32_t colour : shown) {
        const int rgb[3] = {static_cast<int>(colour >> 16 & 0xFF),
                            static_cast<int>(colour >> 8 & 0xFF), static_cast<int>(colour & 0xFF)};
        for (int c = 0; c < 3; ++c) fits = fits && rgb[c] >= low[c] && rgb[c] <= high[c];
      }
      if (!fits) ++unlike;
    }
  }
  return unlike;
}

TEST(TerminalEndToEnd, CharacterCellsShowThePicturesColours) {
  TemporaryDirectory dir;
  const auto expected = expectedPicture(dir);
  ASSERT_TRUE(expected);
  // 8 x 16 pixel cells, so that each of 80 x 30 cells is an 8 x 16 part of the picture.
  PtySetup setup;
  setup.columns = 80;
  setup.rows = 30;
  setup.pixelWidth = 640;
  setup.pixelHeight = 480;
  setup.environment = terminalEnvironment();
  setup.errorFile = dir.file("err");
  setup.arguments = {"--terminal=symbols", "--keys", kQuestionAtPoll};
  PtySmear smear(setup);
  ASSERT_TRUE(smear.started());
  int unlike = -1;
  EXPECT_TRUE(smear.readUntil([&](const std::string& output) {
    CellScreen screen(setup.columns, setup.rows);
    screen.read(output);
    unlike = cellsUnlike(screen, *expected, setup.columns, setup.rows);
    return unlike == 0;
  })) << unlike
      << " cells are not the picture's colours";
  ASSERT_TRUE(smear.type("x"));
  const int status = smear.waitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << testing_support::readFile(dir.file("err"));
  EXPECT_TRUE(sameModes(smear.modes(), smear.modesBefore()));
  EXPECT_TRUE(alternateScreenLeft(smear.output));
}

// A terminal that tells its pixels: no query is needed for them.
PtySetup pictureTerminal(const TemporaryDirectory& dir, std::vector<std::string> arguments) {
  PtySetup setup;
  setup.columns = 80;
  setup.rows = 30;
  setup.pixelWidth = 800;
  setup.pixelHeight = 600;
  setup.environment = terminalEnvironment();
  setup.errorFile = dir.file("err");
  setup.arguments = std::move(arguments);
  return setup;
}

TEST(TerminalEndToEnd, KeysTypedIntoTheTerminalEndTheProgram) {
  const struct {
    const char* name;
    const char* typed;
  } keys[] = {{"a letter", "x"}, {"Esc alone", "\x1b"}, {"Ctrl-C", "\x03"},
              {"Enter", "\r"},   {"F1", "\x1bOP"},      {"Up", "\x1b[A"}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    TemporaryDirectory dir;
    PtySmear smear(pictureTerminal(dir, {"--terminal=symbols"}));
    ASSERT_TRUE(smear.started());
    ASSERT_TRUE(smear.readUntilContains(kClearScreen));
    ASSERT_TRUE(smear.type(key.typed));
    const int status = smear.waitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing_support::readFile(dir.file("err"));
    EXPECT_TRUE(sameModes(smear.modes(), smear.modesBefore()));
    EXPECT_TRUE(alternateScreenLeft(smear.output));
  }
}

TEST(TerminalEndToEnd, EveryWayOfEndingGivesTheTerminalBack) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* typed;       // what the test types once the picture is drawn, or null
    int signal;              // what the test sends then, or 0
    int exitStatus;          // the status it ends with, or -1 when the signal kills it
    const char* after;       // what the terminal shows after it was given back, or null
    bool drawsFirst = true;  // whether a picture comes before the test acts
  } ways[] = {
      {"a key", {}, "x", 0, 0, nullptr},
      // The report and its key prompt are on the text screen, which the terminal shows until
      // the key; the report's text stays in the terminal afterwards.
      {"a run-time error report",
       {"--video", "ega", "--keys", "1:x"},
       nullptr,
       0,
       5,
       "Illegal function call",
       false},
      {"SIGTERM", {}, nullptr, SIGTERM, 143, nullptr},
      {"SIGHUP", {}, nullptr, SIGHUP, 129, nullptr},
      {"SIGINT", {}, nullptr, SIGINT, 130, nullptr},
      // Signals that end the process without the program's ending: given back all the same.
      {"SIGABRT", {}, nullptr, SIGABRT, -1, nullptr},
      {"SIGQUIT", {}, nullptr, SIGQUIT, -1, nullptr},
      {"SIGUSR1", {}, nullptr, SIGUSR1, -1, nullptr},
      {"SIGVTALRM", {}, nullptr, SIGVTALRM, -1, nullptr},
      {"SIGPROF", {}, nullptr, SIGPROF, -1, nullptr},
      {"SIGTRAP", {}, nullptr, SIGTRAP, -1, nullptr},
      {"SIGPWR", {}, nullptr, SIGPWR, -1, nullptr},
      {"SIGSTKFLT", {}, nullptr, SIGSTKFLT, -1, nullptr},
      {"SIGIO", {}, nullptr, SIGIO, -1, nullptr},
      {"SIGRTMIN", {}, nullptr, SIGRTMIN, -1, nullptr},
      {"SIGRTMAX", {}, nullptr, SIGRTMAX, -1, nullptr},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    TemporaryDirectory dir;
    std::vector<std::string> arguments = {"--terminal=symbols"};
    arguments.insert(arguments.end(), way.arguments.begin(), way.arguments.end());
    PtySetup setup = pictureTerminal(dir, arguments);
    setup.errorFile.clear();  // the report is to be seen in the terminal
    PtySmear smear(setup);
    ASSERT_TRUE(smear.started());
    if (way.drawsFirst) {
      ASSERT_TRUE(smear.readUntilContains(kClearScreen));
    }
    if (way.typed != nullptr) {
      ASSERT_TRUE(smear.type(way.typed));
    }
    if (way.signal != 0) smear.signal(way.signal);
    const int status = smear.waitForEnd();
    if (way.exitStatus >= 0) {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), way.exitStatus) << smear.output;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), way.signal);
    }
    EXPECT_TRUE(sameModes(smear.modes(), smear.modesBefore()));
    EXPECT_TRUE(alternateScreenLeft(smear.output));
    EXPECT_TRUE(clearedBeforeLeaving(smear.output));
    if (way.after != nullptr) {
      const std::size_t left = smear.output.rfind("\x1b[?1049l");
      ASSERT_NE(left, std::string::npos);
      EXPECT_NE(smear.output.find(way.after, left), std::string::npos) << smear.output.substr(left);
    }
  }
}

TEST(TerminalEndToEnd, AResizeDrawsAfreshAtTheNewSizeOrSaysItIsTooSmall) {
  TemporaryDirectory dir;
  PtySmear smear(pictureTerminal(dir, {"--terminal=symbols"}));
  ASSERT_TRUE(smear.started());
  ASSERT_TRUE(smear.readUntilContains(kClearScreen));
  const std::size_t before = smear.output.size();
  // 40 x 12 cells of 10 x 20 pixels: the picture is 32 x 12 cells from the fifth column.
  smear.resize(40, 12, 400, 240);
  std::size_t cleared = std::string::npos;
  ASSERT_TRUE(smear.readUntil([&](const std::string& output) {
    cleared = output.find(kClearScreen, before);
    // A picture ends with the colours reset.
    return cleared != std::string::npos &&
           output.find("\x1b[0m", cleared + std::strlen(kClearScreen)) != std::string::npos;
  }));
  int moves = 0;
  for (std::size_t at = smear.output.find("\x1b[", cleared + 1); at != std::string::npos;
       at = smear.output.find("\x1b[", at + 2)) {
    int row = 0, column = 0;
    char final = 0;
    if (std::sscanf(smear.output.c_str() + at, "\x1b[%d;%d%c", &row, &column, &final) == 3 &&
        final == 'H') {
      ++moves;
      EXPECT_LE(row, 12);
      EXPECT_GE(column, 5);
      EXPECT_LE(column, 36);
    }
  }
  EXPECT_GT(moves, 0);
  // Too small for a picture: it says so, once, and draws again when there is room.
  const std::size_t small = smear.output.size();
  smear.resize(80, 3, 800, 60);
  ASSERT_TRUE(smear.readUntilContains("smear: make th", small));
  // Narrower than the message: as much of it as says something.
  const std::size_t narrow = smear.output.size();
  smear.resize(6, 3, 60, 60);
  ASSERT_TRUE(smear.readUntilContains("small", narrow));
  const std::size_t told = smear.output.size();
  smear.resize(80, 30, 800, 600);
  ASSERT_TRUE(smear.readUntilContains(kClearScreen, told));
  EXPECT_EQ(smear.output.find("smear: make th", told), std::string::npos);
  ASSERT_TRUE(smear.type("x"));
  const int status = smear.waitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// As nohup leaves it: a hang-up does not end the program, a key still does.
TEST(TerminalEndToEnd, HangUpsIgnoredFromTheStartStayIgnored) {
  TemporaryDirectory dir;
  PtySetup setup = pictureTerminal(dir, {"--terminal=symbols"});
  setup.hangUpsIgnored = true;
  PtySmear smear(setup);
  ASSERT_TRUE(smear.started());
  ASSERT_TRUE(smear.readUntilContains(kClearScreen));
  smear.signal(SIGHUP);
  const std::size_t signalled = smear.output.size();
  // Still drawing: the next picture comes.
  ASSERT_TRUE(smear.readUntil([&](const std::string& o) { return o.size() > signalled; }));
  ASSERT_TRUE(smear.type("x"));
  const int status = smear.waitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalEndToEnd, ASuspendGivesTheTerminalBackAndTheResumeDrawsAfresh) {
  TemporaryDirectory dir;
  PtySmear smear(pictureTerminal(dir, {"--terminal=symbols"}));
  ASSERT_TRUE(smear.started());
  ASSERT_TRUE(smear.readUntilContains(kClearScreen));
  smear.signal(SIGTSTP);
  ASSERT_TRUE(smear.waitForStop());
  EXPECT_TRUE(sameModes(smear.modes(), smear.modesBefore()));
  EXPECT_TRUE(alternateScreenLeft(smear.output));

  const std::size_t stopped = smear.output.size();
  smear.signal(SIGCONT);
  ASSERT_TRUE(smear.waitForContinue());
  ASSERT_TRUE(smear.readUntil([&](const std::string& output) {
    const std::size_t entered = output.find(kEnterAlternateScreen, stopped);
    return entered != std::string::npos && output.find(kClearScreen, entered) != std::string::npos;
  })) << "not taken again and drawn afresh";
  EXPECT_FALSE(sameModes(smear.modes(), smear.modesBefore())) << "not in its own modes again";

  ASSERT_TRUE(smear.type("x"));
  const int status = smear.waitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(sameModes(smear.modes(), smear.modesBefore()));
  EXPECT_TRUE(alternateScreenLeft(smear.output));
}

TEST(TerminalEndToEnd, AutoDrawsWithWhatTheTerminalAnswersTo) {
  const struct {
    const char* name;
    TerminalAnswer answer;
    const char* drawnWith;  // what only that protocol sends
    const char* never;      // what it never sends
  } terminals[] = {
      {"a sixel terminal", TerminalAnswer::AsSixelTerminal, "\x1bP0;0q", "\x1b_Ga=T"},
      {"a kitty terminal", TerminalAnswer::AsKittyTerminal, "\x1b_Ga=T", "\x1bP0;"},
      // After the wait for answers, character cells.
      {"a terminal that answers nothing", TerminalAnswer::Nothing, "\x1b[38;2;", "\x1bP0;"},
  };
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(terminal.name);
    TemporaryDirectory dir;
    PtySetup setup = pictureTerminal(dir, {"--terminal"});
    setup.answer = terminal.answer;
    PtySmear smear(setup);
    ASSERT_TRUE(smear.started());
    ASSERT_TRUE(smear.readUntilContains(terminal.drawnWith)) << smear.output.substr(0, 200);
    ASSERT_TRUE(smear.type("x"));
    const int status = smear.waitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing_support::readFile(dir.file("err"));
    EXPECT_EQ(smear.output.find(terminal.never), std::string::npos);
    EXPECT_TRUE(sameModes(smear.modes(), smear.modesBefore()));
  }
}

TEST(TerminalEndToEnd, WithoutADisplayATerminalShowsThePictureAndSaysSoFirst) {
  TemporaryDirectory dir;
  PtySetup setup = pictureTerminal(dir, {});
  setup.environment.push_back("DISPLAY=");
  setup.environment.push_back("WAYLAND_DISPLAY=");
  PtySmear smear(setup);
  ASSERT_TRUE(smear.started());
  ASSERT_TRUE(smear.readUntilContains(kClearScreen));
  ASSERT_TRUE(smear.type("x"));
  const int status = smear.waitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string errors = testing_support::readFile(dir.file("err"));
  const std::string first = errors.substr(0, errors.find('\n'));
  EXPECT_NE(first.find("showing the picture in this terminal instead"), std::string::npos)
      << errors;
}

// The terminal shows the picture: a trace, screenshot or recording written to standard output
// would be drawn over it, and the file lost in the picture's bytes.
TEST(TerminalEndToEnd, AnOutputToTheTerminalShowingThePictureIsRefused) {
  const struct {
    std::vector<std::string> arguments;
    bool withoutDisplay;
    int status;
    const char* says;
  } cases[] = {
      {{"--terminal", "--trace", "-"}, false, 2, "--trace '-' would write into the terminal"},
      {{"--terminal=symbols", "--screenshot", "/dev/stdout"},
       false,
       2,
       "--screenshot '/dev/stdout' would write into the terminal"},
      {{"--terminal", "--record", "/proc/self/fd/1"}, false, 2, "--record '/proc/self/fd/1'"},
      // Without a display the run is not shown in the terminal then.
      {{"--trace", "-"}, true, 3, "no display"},
  };
  for (const auto& c : cases) {
    TemporaryDirectory dir;
    PtySetup setup = pictureTerminal(dir, c.arguments);
    if (c.withoutDisplay) {
      setup.environment.push_back("DISPLAY=");
      setup.environment.push_back("WAYLAND_DISPLAY=");
    }
    PtySmear smear(setup);
    ASSERT_TRUE(smear.started());
    const int status = smear.waitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.arguments.back();
    const std::string errors = testing_support::readFile(dir.file("err"));
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    EXPECT_EQ(smear.output.find(kEnterAlternateScreen), std::string::npos) << c.arguments.back();
  }
}

TEST(TerminalEndToEnd, ATerminalTooSmallIsLeftAloneAndTold) {
  TemporaryDirectory dir;
  PtySetup setup = pictureTerminal(dir, {"--terminal"});
  setup.columns = 6;
  setup.rows = 3;
  PtySmear smear(setup);
  ASSERT_TRUE(smear.started());
  const int status = smear.waitForEnd();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_NE(testing_support::readFile(dir.file("err")).find("too small"), std::string::npos);
  EXPECT_EQ(smear.output.find(kEnterAlternateScreen), std::string::npos);
  EXPECT_TRUE(sameModes(smear.modes(), smear.modesBefore()));
}

TEST(TerminalEndToEnd, BadTerminalCommandLinesAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      // Standard input and output are a file and /dev/null here, not a terminal.
      {{"--terminal"}, "is not a terminal"},
      {{"--terminal=bogus"}, "bogus"},
      {{"--terminal", "--headless"}, "exclude each other"},
      {{"--terminal=symbol"}, "'symbol' is not a mode; give auto, kitty, sixel or symbols"},
  };
  for (const auto& c : cases) {
    const auto r = runSmear(c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// Replies are whatever a terminal (or a paste) sends: sizes beyond any terminal's, told at the
// start or in the middle of the run, are bounded before anything is laid out or allocated.
TEST(TerminalEndToEnd, HugeRepliesAreBoundedAtTheStartAndMidRun) {
  const struct {
    const char* name;
    TerminalAnswer answer;
    const char* reply;
    bool midRun;
    int pixelWidth = 0, pixelHeight = 0;  // the size's own pixels
  } cases[] = {
      {"window pixels at the start", TerminalAnswer::AsKittyTerminal,
       "\x1b[4;2147483647;2147483647t", false},
      {"cell pixels at the start", TerminalAnswer::AsKittyTerminal, "\x1b[6;30000;30000t", false},
      {"cell pixels at the start, sixels", TerminalAnswer::AsSixelTerminal, "\x1b[6;30000;30000t",
       false},
      {"window pixels mid-run", TerminalAnswer::AsKittyTerminal, "\x1b[4;2147483647;2147483647t",
       true},
      {"cell pixels mid-run", TerminalAnswer::AsKittyTerminal, "\x1b[6;30000;30000t", true},
      {"cell pixels mid-run, sixels", TerminalAnswer::AsSixelTerminal, "\x1b[6;30000;30000t", true},
      {"beyond an int", TerminalAnswer::AsSixelTerminal, "\x1b[4;99999999999;99999999999t", true},
      {"below nothing", TerminalAnswer::AsSixelTerminal, "\x1b[6;-5;-7t", true},
      {"the size's own pixels", TerminalAnswer::AsKittyTerminal, "", false, 65535, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    PtySetup setup;
    setup.columns = 100;
    setup.rows = 40;
    setup.pixelWidth = c.pixelWidth;
    setup.pixelHeight = c.pixelHeight;
    setup.answer = c.answer;
    setup.environment = terminalEnvironment();
    setup.errorFile = dir.file("err");
    setup.arguments = {"--terminal"};
    if (!c.midRun) setup.startUpAnswer = c.reply;
    PtySmear smear(setup);
    ASSERT_TRUE(smear.started());
    ASSERT_TRUE(smear.readUntilContains(kClearScreen));
    if (c.midRun) {
      ASSERT_TRUE(smear.type(c.reply));
      // Drawn afresh at the size it makes, and on.
      const std::size_t replied = smear.output.size();
      ASSERT_TRUE(smear.readUntil([&](const std::string& o) { return o.size() > replied + 4096; }));
    }
    ASSERT_TRUE(smear.type("x"));
    const int status = smear.waitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing_support::readFile(dir.file("err"));
    EXPECT_TRUE(sameModes(smear.modes(), smear.modesBefore()));
    EXPECT_TRUE(alternateScreenLeft(smear.output));
  }
}

}  // namespace
