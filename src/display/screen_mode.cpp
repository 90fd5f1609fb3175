#include "display/screen_mode.h"

#include "display/raster_surface.h"
#include "errors/run_time_errors.h"
#include "platform/pc.h"

namespace display {
namespace {

using platform::videoBios::setCursorPosition;

// The system's mode table: screen 0 is the text screen present at start; 11, 12 and 13 are
// the graphics modes; 1 to 10 are not available. Each: screen number, BIOS mode, text columns
// and rows, pixel width and height, highest attribute, highest page, scroll fill colour,
// default foreground, aspect factors, graphics.
constexpr ScreenModeDescriptor kTextScreen = {0,  0x03, 80,   25, 640,        400,
                                              15, 0,    0x07, 7,  {256, 256}, false};
constexpr ScreenModeDescriptor kScreen11 = {11, 0x11, 80, 30, 640,        480,
                                            1,  0,    0,  1,  {256, 256}, true};
constexpr ScreenModeDescriptor kScreen12 = {12, 0x12, 80, 30, 640,        480,
                                            15, 0,    0,  15, {256, 256}, true};
constexpr ScreenModeDescriptor kScreen13 = {13,  0x13, 40, 25, 320,        200,
                                            255, 0,    0,  15, {213, 307}, true};

[[noreturn]] void illegalFunctionCall() {
  errors::raiseRunTimeError(errors::kIllegalFunctionCall);
}

bool adapterOffers(std::uint8_t biosMode) {
  return platform::videoBios::answersFunctionalityQuery() &&
         platform::videoBios::supportsMode(biosMode);
}

// Viewport = the whole surface with origin (0, 0); the GraphicsCursor at its centre.
void resetGraphics() {
  const ScreenModeDescriptor& mode = *state.mode;
  Viewport& v = state.viewport;
  v = Viewport{0, static_cast<std::int16_t>(mode.pixelWidth - 1),
               0, static_cast<std::int16_t>(mode.pixelHeight - 1),
               0, 0};
  state.graphicsCursor.x = static_cast<std::int16_t>(v.xMin + (v.xMax - v.xMin + 1) / 2);
  state.graphicsCursor.y = static_cast<std::int16_t>(v.yMin + (v.yMax - v.yMin + 1) / 2);
}

// Spaces across the last text row, below the text window, in the scroll fill colour.
void blankLastTextRow() {
  setCursorPosition(static_cast<std::uint8_t>(state.textRows - 1), 0);
  platform::videoBios::writeCharacterAttribute(' ', state.mode->scrollFillColor, state.textColumns);
}

}  // namespace

const ScreenModeDescriptor* screenModeDescriptor(int screenNumber) {
  switch (screenNumber) {
    case 0:
      return &kTextScreen;
    case 11:
      return &kScreen11;
    case 12:
      return &kScreen12;
    case 13:
      return &kScreen13;
    default:
      return nullptr;
  }
}

void useStartupTextScreen() {
  state.mode = &kTextScreen;
  state.colorSwitch = true;
  state.activePage = state.visualPage = 0;
  state.textColumns = kTextScreen.textColumns;
  state.textRows = platform::pc.vga.textRows;
  state.foregroundColor = kTextScreen.defaultForeground;
  state.textWindow = TextWindow{1, static_cast<std::uint8_t>(state.textRows - 1)};
}

void setScreenMode(const ArgumentList& arguments) {
  noteDisplayUsed();
  // 1, 2: read the slots.
  if (arguments.count == 0 || arguments.count > 4) illegalFunctionCall();
  for (int i = 0; i < arguments.count; ++i) {
    if (arguments.slots[i] && (*arguments.slots[i] < 0 || *arguments.slots[i] > 255)) {
      illegalFunctionCall();
    }
  }
  const auto screenSlot = arguments.slot(0);
  const auto colorSlot = arguments.slot(1);
  const auto activeSlot = arguments.slot(2);
  const auto visualSlot = arguments.slot(3);

  const int screenNumber = screenSlot ? *screenSlot : state.mode->screenNumber;
  bool colorSwitch = state.colorSwitch;
  if (colorSlot) {
    colorSwitch = *colorSlot != 0;
  } else if (screenSlot) {
    colorSwitch = *screenSlot == 0;
  }
  int activePage = state.activePage;
  int visualPage = state.visualPage;
  if (activeSlot) activePage = visualPage = *activeSlot;
  if (visualSlot) visualPage = *visualSlot;

  // 3: nothing changes.
  if (activePage == state.activePage && visualPage == state.visualPage &&
      screenNumber == state.mode->screenNumber && colorSwitch == state.colorSwitch) {
    return;
  }
  // 4.
  if (!activeSlot && !visualSlot) activePage = visualPage = 0;

  // 5: hide the blinking cursor; the BIOS cursor at the TextCursor.
  platform::videoBios::setCursorVisible(false);
  setCursorPosition(static_cast<std::uint8_t>(state.textCursor.row - 1),
                    static_cast<std::uint8_t>(state.textCursor.column - 1));

  // 6: look the mode up.
  const ScreenModeDescriptor* next = screenModeDescriptor(screenNumber);
  if (next == nullptr) illegalFunctionCall();
  if (next->graphics && !adapterOffers(next->biosMode)) illegalFunctionCall();
  const ScreenModeDescriptor* previous = state.mode;
  const ColorIndex previousForeground = state.foregroundColor;
  state.mode = next;
  state.foregroundColor = next->defaultForeground;

  // 7: an 80-column mode keeps a 30- or 60-row text grid.
  int rows = next->textRows;
  if (next->textColumns == 80 && (state.textRows == 30 || state.textRows == 60)) {
    rows = state.textRows;
  }

  // 8: only page 0 exists; the screen has not been touched yet.
  if (activePage > next->highestPage || visualPage > next->highestPage) {
    state.mode = previous;
    state.foregroundColor = previousForeground;
    illegalFunctionCall();
  }

  // 9: the text grid and the text window.
  state.colorSwitch = colorSwitch;
  state.textColumns = next->textColumns;
  state.textRows = rows;
  state.textWindow = TextWindow{1, static_cast<std::uint8_t>(rows - 1)};

  // 10: a new BIOS video mode clears the display; 60 rows take the 8 x 8 font.
  if (next->biosMode != platform::videoBios::currentVideoMode()) {
    platform::videoBios::setVideoMode(next->biosMode);
    if (rows == 60) platform::videoBios::loadFont8x8For60Rows();
    platform::videoBios::setCursorVisible(false);
    state.textCursor = TextCursor{1, 1};
    blankLastTextRow();
    setCursorPosition(0, 0);
    resetGraphics();
    platform::videoBios::loadStandardPalette();
  }
  // 11: the pages (only page 0 exists).
  state.activePage = activePage;
  state.visualPage = visualPage;
}

}  // namespace display
