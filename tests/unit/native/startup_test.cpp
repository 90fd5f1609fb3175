/*
 * Runs the whole program from start to ending on a simulated machine and checks what it leaves
 * behind: exit status, screen, console text and redirected output. A test describes the machine in
 * config, scripts keys and callbacks in host, and calls run(), which powers the machine on,
 * applies prepare and turns the program's ending into a returned status. The expectations then
 * read globals such as pc and smear::state, so they hold only after run(). What exists just while
 * the program is ending, such as the graphics mode, has to be captured in host.onEnding.
 */
#include "program/startup.h"

#include <gtest/gtest.h>

#include <csignal>

#include "display/raster_surface.h"
#include "fake_host.h"
#include "numeric/numeric_state.h"
#include "platform/font.h"
#include "platform/pc.h"
#include "smear/smear_program.h"

namespace {

using platform::pc;
using testing_support::exitStatusOf;
using testing_support::FakeHost;

std::string textRow(int row) {
  std::string s;
  for (int c = 0; c < platform::Vga::kTextColumns; ++c) {
    s += static_cast<char>(pc.vga.textCells[row * platform::Vga::kTextColumns + c].character);
  }
  // For "ab" followed by blanks the last non-blank is at index 1, so two characters are kept. On a
  // blank row the search gives npos, and npos + 1 wraps to 0, which yields "".
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Stores characters straight into the cells and leaves the cursor alone, so a test that imitates a
// shell prompt must also set cursorRow. Text longer than a row would run on into the next one.
void writeOnTextScreen(int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    pc.vga.textCells[row * platform::Vga::kTextColumns + i].character =
        static_cast<std::uint8_t>(text[i]);
  }
}

// Only spaces count as blank: a cell holding 0 makes this false.
bool textScreenBlank() {
  for (const auto& cell : pc.vga.textCells) {
    if (cell.character != ' ') return false;
  }
  return true;
}

// GoogleTest builds a new fixture for each test, so config, host and prepare start from their
// defaults every time, while pc is global and is set up again by powerOn.
class Startup : public ::testing::Test {
 protected:
  int run() {
    // Tests that call run() in a loop compare polls with a fixed number, so the count has to
    // restart. Other host records, such as output and endings, carry over, and the tests clear
    // them where it matters.
    host.polls = 0;
    testing_support::powerOn(host, config);
    // Has to follow powerOn, because it puts text, cursor and typed keys on the machine just set
    // up.
    prepare();
    return exitStatusOf([] { program::startProgram(); });
  }
  std::function<void()> prepare = [] {};
  FakeHost host;
  platform::MachineConfig config;
};

TEST_F(Startup, NoModeTwelveReportsOnTheTextScreenAndPromptsForAKey) {
  config.adapter = platform::VideoAdapter::Ega;
  prepare = [] {
    writeOnTextScreen(0, "C:\\>smear");
    pc.vga.cursorRow = 1;
    platform::keyboardBios::typeKey(0x1E61);  // typed before start: does not answer the prompt
  };
  host.waitKeys = {0x2D78};
  EXPECT_EQ(run(), 5);
  EXPECT_EQ(host.waitKeys.size(), 0u);  // the prompt waited for a key of its own
  EXPECT_EQ(pc.vga.biosMode, 0x03);
  EXPECT_EQ(textRow(0), "C:\\>smear");  // never cleared
  // The report opens with a line break from the cursor's row 1, which stays empty. The message
  // lands on row 2, its two line breaks leave row 3 empty, and the prompt takes row 4.
  EXPECT_EQ(textRow(1), "");
  EXPECT_EQ(textRow(2), "Illegal function call in module BRUMI    at address 1000:0019");
  EXPECT_EQ(textRow(3), "");
  EXPECT_EQ(textRow(4), "Hit any key to return to system");
  // The shell's prompt follows below the report instead of over it.
  EXPECT_EQ(pc.vga.cursorRow, 5);
  EXPECT_EQ(pc.vga.cursorColumn, 0);
  EXPECT_EQ(host.console,
            "\r\nIllegal function call in module BRUMI    at address 1000:0019\r\n"
            "\r\nHit any key to return to system\r\n");
}

TEST_F(Startup, NoModeTwelveWithOutputRedirectedReportsThereWithoutAPrompt) {
  config.adapter = platform::VideoAdapter::Ega;
  config.handle1 = platform::HandleKind::Stream;
  host.waitKeys = {0x2D78};
  EXPECT_EQ(run(), 5);
  EXPECT_EQ(host.output, "\r\nIllegal function call in module BRUMI    at address 1000:0019\r\n");
  // The key is still queued, which shows that nothing waited for it.
  EXPECT_EQ(host.waitKeys.size(), 1u);
  EXPECT_EQ(host.console, "");
}

TEST_F(Startup, DosTwoBeforeTenSaysSoAloneAndLeavesTheScreen) {
  // The minor number counts in hundredths: {2, 5} is 2.05 and so comes before 2.10.
  config.dosVersion = {2, 5};
  prepare = [] { writeOnTextScreen(3, "left by DOS"); };
  EXPECT_EQ(run(), 120);
  EXPECT_EQ(host.console, "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_EQ(textRow(3), "left by DOS");
  EXPECT_EQ(smear::state.frames, 0u);
}

TEST_F(Startup, DosBelowTwoEndsWritingNothing) {
  config.dosVersion = {1, 0};
  EXPECT_EQ(run(), 122);
  EXPECT_EQ(host.console, "");
  EXPECT_EQ(host.endings, 0);
}

TEST_F(Startup, DataAreaTooSmallForTheProgram) {
  // Less than the 44478 bytes the next two tests build on. The failure here has its own status,
  // 121, and a message without module or address, unlike error 7.
  config.dataAreaBytes = 40000;
  EXPECT_EQ(run(), 121);
  EXPECT_EQ(host.console, "\r\nOut of memory\r\n");
}

TEST_F(Startup, DataAreaLeavingTooLittleStringStorageIsErrorSeven) {
  config.dataAreaBytes = 44478 + 4;
  host.waitKeys = {0x011B};
  EXPECT_EQ(run(), 7);
  // The 46 characters end just before the address, which is therefore left unchecked.
  EXPECT_EQ(host.console.substr(0, 46), "\r\nOut of memory in module BRUMI    at address ");
  EXPECT_NE(host.console.find("Hit any key to return to system"), std::string::npos);
}

TEST_F(Startup, AnErrorAfterModeTwelveReportsOnTheGraphicsScreenThenRestoresText) {
  // Room for the strings but not for the fill's span queue: the first fill fails.
  config.dataAreaBytes = 44478 + 20;
  host.waitKeys = {0x011B};
  bool graphicsAtEnding = false;
  // Sampled during the ending, since text mode is back by the time run() returns.
  host.onEnding = [&] { graphicsAtEnding = pc.vga.biosMode == 0x12; };
  EXPECT_EQ(run(), 7);
  EXPECT_TRUE(graphicsAtEnding);
  EXPECT_NE(host.console.find("Out of memory in module BRUMI    at address 1000:0194"),
            std::string::npos);
  EXPECT_EQ(pc.vga.biosMode, 0x03);
  EXPECT_TRUE(textScreenBlank());
}

TEST_F(Startup, AKeyEndsAtOnceAndLeavesTheClearedTextScreen) {
  prepare = [] {
    writeOnTextScreen(0, "C:\\>smear");
    pc.vga.cursorRow = 1;
  };
  host.pollKeys = {{25, 0x1E61}};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(smear::state.frames, 25u);
  EXPECT_EQ(host.console, "");
  EXPECT_EQ(pc.vga.biosMode, 0x03);
  EXPECT_TRUE(textScreenBlank());
  EXPECT_EQ(pc.vga.cursorRow, 0);
  EXPECT_EQ(pc.vga.cursorColumn, 0);
  EXPECT_TRUE(pc.vga.cursorVisible);
  EXPECT_TRUE(pc.dos.breakChecking);  // put back
}

TEST_F(Startup, QuestionMarkThenAKeyEndsAfterTheCreditLine) {
  host.pollKeys = {{10, 0x353F}};
  host.waitKeys = {0x2D78};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.waitKeys.size(), 0u);
  EXPECT_EQ(pc.vga.biosMode, 0x03);
  EXPECT_TRUE(textScreenBlank());
}

// Started from a text screen of 80 x 60, the program's text grid keeps 60 rows: the credit
// line is drawn in 8 x 8 cells, and the ending brings the 60-row text screen back.
TEST_F(Startup, FromASixtyRowScreenTheCreditLineTakesEightPixelCells) {
  config.startupTextRows = 60;
  host.pollKeys = {{10, 0x353F}};
  host.waitKeys = {0x2D78};
  int rowsAtEnding = 0;
  bool creditInSmallCells = false;
  host.onEnding = [&] {
    rowsAtEnding = display::state.textRows;
    const std::string credit = "Sia programa parase Kantrupas";
    // Set only inside the callback: if the ending never calls it, the flag stays false and the
    // test fails.
    creditInSmallCells = true;
    for (std::size_t c = 0; c < credit.size(); ++c) {
      for (int line = 0; line < 8; ++line) {
        for (int bit = 0; bit < 8; ++bit) {
          // The top bit of a font byte is the leftmost pixel. For the third character (c = 2) and
          // bit = 3, bit 4 of the byte is compared with the pixel at x = 19.
          const bool set =
              (platform::kFont8x8[static_cast<std::uint8_t>(credit[c])][line] >> (7 - bit)) & 1;
          const int x = static_cast<int>(c) * 8 + bit;
          creditInSmallCells &= platform::pixelOf(pc.vga.planes, x, line) == (set ? 4 : 0);
        }
      }
    }
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(rowsAtEnding, 60);
  EXPECT_TRUE(creditInSmallCells);
  EXPECT_EQ(pc.vga.biosMode, 0x03);
  EXPECT_EQ(pc.vga.textRows, 60);
  EXPECT_EQ(pc.vga.fontHeight, 8);
  EXPECT_EQ(display::state.textRows, 60);
  EXPECT_TRUE(textScreenBlank());
}

TEST_F(Startup, TheEndOfTheKeysEndsAsTheEndOfInputDoes) {
  host.pollKeys = {{3, 0x353F}};  // "?" and then no key ever comes
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(pc.vga.biosMode, 0x03);
}

TEST_F(Startup, No87IsEchoedWithoutLeadingBlanks) {
  config.environment = {"PATH=/bin", "NO87=  hello"};
  config.handle1 = platform::HandleKind::Stream;
  host.pollKeys = {{1, 0x011B}};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.output, "hello\r\n");
  EXPECT_EQ(numeric::state.arithmetic, numeric::ArithmeticPath::Software);
}

TEST_F(Startup, No87PresentButEmptyEchoesNothing) {
  for (const char* entry : {"NO87=", "NO87=   "}) {
    config.environment = {entry};
    config.handle1 = platform::HandleKind::Stream;
    host.output.clear();
    host.pollKeys = {{1, 0x011B}};
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(host.output, "");
    EXPECT_EQ(numeric::state.arithmetic, numeric::ArithmeticPath::Software);
  }
  // The name must match exactly, in case and length; neither entry counts as NO87, so the hardware
  // path stays chosen.
  config.environment = {"no87=1", "NO870=1"};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(numeric::state.arithmetic, numeric::ArithmeticPath::Hardware);
}

TEST_F(Startup, TerminationRequestsEndCleanlyWithTheirStatus) {
  // Each status is 128 plus the signal number: 2 gives 130, 15 gives 143 and 1 gives 129.
  for (const auto& [signal, status] :
       {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
    // The binding is copied into a capture of its own because C++17 lambdas cannot capture
    // structured bindings directly.
    host.onPoll = [&, signal = signal] {
      if (host.polls == 5) std::raise(signal);
    };
    EXPECT_EQ(run(), status);
    EXPECT_EQ(smear::state.frames, 5u);
    EXPECT_EQ(pc.vga.biosMode, 0x03);  // the screen restored
    EXPECT_EQ(host.console, "");       // no report, no prompt
  }
}

// A host that blocks in a read or a wait comes back without a byte or a key when a termination
// request arrives meanwhile: the request decides the status, not the end of input.
TEST_F(Startup, ATerminationRequestDuringABlockedReadEndsWithItsStatus) {
  config.handle0 = platform::HandleKind::Stream;
  for (const auto& [signal, status] :
       {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
    host.input = {'?'};
    host.onRead = [&, signal = signal] {
      if (host.input.empty()) std::raise(signal);  // the wait for the key after the credit line
    };
    EXPECT_EQ(run(), status);
    EXPECT_EQ(smear::state.frames, 1u);
    EXPECT_EQ(pc.vga.biosMode, 0x03);  // the screen restored
    EXPECT_EQ(host.endings, 1);
    // run() does not reset this count, so the next pass would otherwise see 2.
    host.endings = 0;
  }
}

TEST_F(Startup, ATerminationRequestAtTheKeyPromptEndsWithItsStatus) {
  config.adapter = platform::VideoAdapter::Ega;
  host.onWait = [] { std::raise(SIGTERM); };  // and no key comes
  EXPECT_EQ(run(), 143);
  // One row higher than in the first test, as nothing has moved the cursor down to row 1
  // beforehand.
  EXPECT_EQ(textRow(3), "Hit any key to return to system");
}

// A host whose standard output is the real standard error, so that a death test can see it.
class StderrHost : public FakeHost {
 public:
  void writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override {
    ::write(2, bytes, count);
  }
};

void divideByZeroInsideTheProgram() {
  StderrHost host;
  platform::MachineConfig config;
  // With output redirected the report goes through writeStandardOutput and no key prompt follows.
  config.handle1 = platform::HandleKind::Stream;
  testing_support::powerOn(host, config);
  host.onPoll = [] {
    // A real divide fault, as the processor raises it.
    unsigned quotient = 0, divisor = 0;
    // Divides the 64-bit value 0:1 by zero. Without volatile the compiler could drop the
    // instruction, as its quotient is never used.
    asm volatile("divl %1" : "=a"(quotient) : "r"(divisor), "a"(1u), "d"(0u));
  };
  testing_support::exitStatusOf([] { program::startProgram(); });
}

TEST(StartupDeathTest, AProcessorDivideErrorIsErrorEleven) {
  // The statement runs in a child process, whose real exit code and standard error are matched, so
  // the fault cannot take the other tests down.
  EXPECT_EXIT(divideByZeroInsideTheProgram(), ::testing::ExitedWithCode(11),
              "Division by zero in module BRUMI    at address 1000:026F");
}

}  // namespace
