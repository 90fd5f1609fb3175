// setScreenMode and setColor with any argument lists, one call after another, on a VGA or an
// EGA, from the text screen of start-up (25 rows, or 60 with the 8 x 8 font). Each call is checked
// against the rules worked out step by step: whether it raises error 5, and then that the picture,
// the text screen, the palette and the current mode are as they were; otherwise the mode, colour
// switch, pages, text grid, text window and colours it leaves, and whether the picture was cleared.
#include <cstring>
#include <optional>

#include "display/raster_surface.h"
#include "display/screen_mode.h"
#include "display/text_output.h"
#include "errors/run_time_errors.h"
#include "fuzzing.h"
#include "numeric/string_value.h"

namespace {

using fuzzing::require;

// Builds a list from raw input bytes. Each slot uses up its presence byte and its value even when
// it ends up omitted, so flipping a presence bit changes that one slot and leaves the bytes of the
// later slots where they were.
display::ArgumentList argumentsFrom(fuzzing::Input& in) {
  display::ArgumentList list;
  // The remainder gives 0 to 17; the cap keeps the loop below inside the slot array.
  list.count = std::min<int>(in.byte() % 18, display::ArgumentList::kMaxSlots);
  for (int i = 0; i < list.count; ++i) {
    const auto present = in.byte();
    // Mostly small values, sometimes any 16-bit value.
    const auto value = in.take<std::int16_t>();
    if (present & 1) {
      // The mask leaves 0 to 31, which takes in the screen numbers 0, 11, 12 and 13 and is never
      // negative: -1 becomes 31. Bit 1 of the presence byte keeps the full value, so 0x010C stays
      // 268 and is out of range, where the mask would make it 12.
      list.slots[i] = (present & 2) ? value : static_cast<std::int16_t>(value & 0x1F);
    }
  }
  return list;
}

bool sameScreen(const platform::Vga& a, const platform::Vga& b) {
  return a.planes == b.planes && a.textCells == b.textCells && a.palette == b.palette &&
         a.biosMode == b.biosMode;
}

// An omitted slot is never out of range. The limits themselves pass: 0 and 255 are accepted, -1
// and 256 are not. Slots that have no meaning to the statement are tested too.
bool anyOutOfRange(const display::ArgumentList& list) {
  for (int i = 0; i < list.count; ++i) {
    if (list.slots[i] && (*list.slots[i] < 0 || *list.slots[i] > 255)) return true;
  }
  return false;
}

// What setScreenMode should do from the current state.
struct ModeOutcome {
  // Must stay the first member: modeModel returns {true} for a refused call, and that sets this
  // one.
  bool fails = false;
  bool unchanged = false;  // returns at once
  // Stays null when the call is refused or unchanged, so it may be read only after both have been
  // ruled out.
  const display::ScreenModeDescriptor* mode = nullptr;
  bool colorSwitch = false;
  int activePage = 0, visualPage = 0, textRows = 0;
  bool newVideoMode = false;
};

// Works from the live display state and adapter, so it has to run before setScreenMode changes
// them.
ModeOutcome modeModel(const display::ArgumentList& list) {
  ModeOutcome o;
  const display::DisplayState& s = display::state;
  if (list.count == 0 || list.count > 4 || anyOutOfRange(list)) return {true};
  const auto screen = list.slot(0), color = list.slot(1), active = list.slot(2),
             visual = list.slot(3);
  const int number = screen ? *screen : s.mode->screenNumber;
  // A given switch counts as on when it is not zero. Without one, a given screen number decides,
  // on for screen 0 and off for the others; with neither, the switch keeps its setting. A list of
  // just 12 therefore turns it off.
  o.colorSwitch = color ? *color != 0 : (screen ? *screen == 0 : s.colorSwitch);
  o.activePage = active ? *active : s.activePage;
  // An omitted visual page follows a given active page before it falls back to the current one:
  // active 2 alone asks for 2 and 2.
  o.visualPage = visual ? *visual : (active ? *active : s.visualPage);
  // Compared before the pages are reset below. With page 2 current, naming the same screen and
  // switch without pages is no change and stays on page 2; resetting first would turn it into a
  // move to page 0.
  if (o.activePage == s.activePage && o.visualPage == s.visualPage &&
      number == s.mode->screenNumber && o.colorSwitch == s.colorSwitch) {
    o.unchanged = true;
    return o;
  }
  if (!active && !visual) o.activePage = o.visualPage = 0;
  o.mode = display::screenModeDescriptor(number);
  const bool known = number == 0 || number == 11 || number == 12 || number == 13;
  require(known == (o.mode != nullptr), "the mode table knows screens 0, 11, 12 and 13");
  if (o.mode == nullptr) return {true};
  // The graphics screens need an adapter that answers the functionality query (a VGA).
  if (o.mode->graphics && platform::pc.config.adapter != platform::VideoAdapter::Vga) {
    return {true};
  }
  // Only the upper limit needs a test, as negative pages were refused with the other out-of-range
  // values.
  if (o.activePage > o.mode->highestPage || o.visualPage > o.mode->highestPage) return {true};
  // A grid of 30 or 60 rows survives a change to any mode with 80 text columns; otherwise the
  // mode's own row count applies. Starting from 25 rows always gives the mode's own count.
  o.textRows = o.mode->textColumns == 80 && (s.textRows == 30 || s.textRows == 60)
                   ? s.textRows
                   : o.mode->textRows;
  o.newVideoMode = o.mode->biosMode != platform::pc.vga.biosMode;
  return o;
}

}  // namespace

// Up to six calls run on one machine, each starting from the state the last one left. The first
// error ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  platform::MachineConfig config;
  const std::uint8_t machine = in.byte();
  config.adapter = machine & 1 ? platform::VideoAdapter::Ega : platform::VideoAdapter::Vga;
  config.startupTextRows = machine & 2 ? 60 : 25;
  testing_support::powerOnReportingToStream(testing_support::freshQuietHost(), config);
  numeric::setUpStringStorage(testing_support::kFullStringStorage);
  for (int call = 0; call < 6 && !in.empty(); ++call) {
    const bool color = in.byte() & 1;
    const display::ArgumentList arguments = argumentsFrom(in);
    static platform::Vga before;
    before = platform::pc.vga;
    const display::DisplayState stateBefore = display::state;

    if (color) {
      // The limit for the colour is that of the current mode, so earlier mode changes in the same
      // run matter. An empty list is accepted and keeps the colour.
      const auto first = arguments.slot(0);
      const bool fails = anyOutOfRange(arguments) ||
                         (first && *first > display::state.mode->highestAttribute) ||
                         arguments.count > 1;
      const int got = fuzzing::runKeeping([&] { display::setColor(arguments); });
      require(got == (fails ? errors::kIllegalFunctionCall : 0),
              "setColor raises error 5 exactly as the rules say");
      const fuzzing::Aftermath& after = fuzzing::aftermath();
      require(after.planes == before.planes, "setColor draws nothing");
      if (got != 0) return 0;
      require(display::state.foregroundColor ==
                  (first ? static_cast<display::ColorIndex>(*first) : stateBefore.foregroundColor),
              "setColor sets the foreground, or keeps it when the slot is omitted");
      continue;
    }

    const ModeOutcome o = modeModel(arguments);
    static platform::Vga atEnding;
    const display::ScreenModeDescriptor* modeAtEnding = nullptr;
    testing_support::FakeHost& host = testing_support::quietHost();
    // Copies the adapter and the mode at the moment of ending, for the checks on a refused change.
    // If the hook never runs, modeAtEnding stays null and the check on the kept mode fails.
    host.onEnding = [&] {
      atEnding = platform::pc.vga;
      modeAtEnding = display::state.mode;
    };
    const int error = fuzzing::errorOf([&] { display::setScreenMode(arguments); });
    // The hook refers to modeAtEnding, which lives only for this pass of the loop, so it must not
    // outlast it.
    host.onEnding = nullptr;
    require(error == (o.fails ? errors::kIllegalFunctionCall : 0),
            "setScreenMode raises error 5 exactly as the rules say");
    if (error != 0) {
      require(sameScreen(before, atEnding), "a refused mode change leaves the screen as it was");
      require(modeAtEnding == stateBefore.mode, "a refused mode change keeps the mode");
      return 0;
    }
    const display::DisplayState& s = display::state;
    // Has to leave the loop pass here, because the checks below read through o.mode, which is null
    // in this case.
    if (o.unchanged) {
      require(sameScreen(before, platform::pc.vga) && s.mode == stateBefore.mode &&
                  s.foregroundColor == stateBefore.foregroundColor,
              "the same mode, switch and pages change nothing");
      continue;
    }
    require(s.mode == o.mode && s.colorSwitch == o.colorSwitch && s.activePage == o.activePage &&
                s.visualPage == o.visualPage,
            "the mode, the colour switch and the pages are the ones asked for");
    require(s.textRows == o.textRows && s.textColumns == o.mode->textColumns &&
                s.textWindow.top == 1 && s.textWindow.bottom == o.textRows - 1,
            "the text grid and its window follow the mode");
    require(s.foregroundColor == o.mode->defaultForeground, "the mode's default foreground");
    if (o.newVideoMode) {
      require(platform::pc.vga.biosMode == o.mode->biosMode, "the video mode is set");
      // Tested in both directions: 60 rows without the 8-line font fails, and so does that font
      // with another row count.
      require((platform::pc.vga.fontHeight == 8) == (o.textRows == 60),
              "60 text rows take the 8 x 8 font, other grids the mode's own");
      bool clear = true;
      for (const auto& plane : platform::pc.vga.planes) {
        for (const std::uint8_t b : plane) clear &= b == 0;
      }
      require(clear, "a new video mode clears the picture");
      require(s.textCursor.row == 1 && s.textCursor.column == 1, "the text cursor goes home");
      require(platform::pc.vga.palette == platform::kStandardPalette, "the palette is loaded");
      const display::Viewport& v = s.viewport;
      require(v.xMin == 0 && v.yMin == 0 && v.xMax == o.mode->pixelWidth - 1 &&
                  v.yMax == o.mode->pixelHeight - 1 && v.xOrigin == 0 && v.yOrigin == 0,
              "the viewport is the whole surface");
      require(s.graphicsCursor.x == o.mode->pixelWidth / 2 &&
                  s.graphicsCursor.y == o.mode->pixelHeight / 2,
              "the graphics cursor at the centre");
    } else {
      require(
          before.planes == platform::pc.vga.planes && before.palette == platform::pc.vga.palette,
          "keeping the video mode keeps the picture and the palette");
      require(s.textCursor.row == stateBefore.textCursor.row &&
                  s.textCursor.column == stateBefore.textCursor.column,
              "keeping the video mode keeps the text cursor");
      require(s.graphicsCursor.x == stateBefore.graphicsCursor.x &&
                  s.graphicsCursor.y == stateBefore.graphicsCursor.y,
              "keeping the video mode keeps the graphics cursor");
    }
  }
  return 0;
}
