#include "program/startup.h"

#include <algorithm>
#include <string>

#include "display/screen_mode.h"
#include "errors/run_time_errors.h"
#include "keyboard/keyboard_state.h"
#include "numeric/arithmetic_environment.h"
#include "numeric/string_value.h"
#include "platform/interrupts.h"
#include "platform/pc.h"
#include "program/ending.h"
#include "program/exit_status.h"
#include "program/observer.h"
#include "program/program_state.h"
#include "program/program_termination.h"
#include "smear/smear_program.h"

namespace program {
namespace {

namespace dos = platform::dos;
namespace videoBios = platform::videoBios;
using platform::pc;

void onDivideError() {
  try {
    errors::raiseRunTimeError(errors::kDivisionByZero);
  } catch (const ProgramTermination& end) {
    // A fault cannot be unwound through: the ending has run, so leave from here.
    state.observer->finish();
    std::_Exit(end.exitStatus);
  }
}

// A start-up failure: its text alone between line ends, then the ending's last steps.
[[noreturn]] void startupFailure(std::uint16_t code) {
  state.endCode = code;
  dos::consoleOutput("\r\n");
  dos::consoleOutput(errors::messageFor(code));
  dos::consoleOutput("\r\n");
  runEnding();
}

void echoNo87(const std::string& value) {
  const auto first = value.find_first_not_of(' ');
  if (first == std::string::npos) return;
  dos::consoleOutput(std::string_view(value).substr(first));
  dos::consoleOutput("\r\n");
}

}  // namespace

ProgramState state;

void startProgram() {
  state.signalStatus = 0;
  // 1. DOS below 2: back at once, writing nothing.
  const platform::DosVersion version = dos::version();
  if (version.major < 2) throw ProgramTermination{kExitDosBelow2};

  // 2. The data area: what DOS makes available, at most 64 KB.
  const std::uint32_t dataArea = std::min(dos::availableDataArea(), kLargestDataArea);

  // 3. The program's variables.
  smear::clearVariables();

  // 4. The numeric services; NO87 chooses the software arithmetic and is echoed.
  const auto no87 = dos::environmentValue("NO87");
  numeric::startNumericServices(no87 ? numeric::ArithmeticPath::Software
                                     : numeric::ArithmeticPath::Hardware);
  if (no87) echoNo87(*no87);

  // 5.
  if (version.major == 2 && version.minor < 10) startupFailure(errors::kRequiresDos210);

  // 6. The divide-error vector.
  platform::interrupts::installDivideErrorHandler(onDivideError);
  platform::interrupts::installTerminationRequests();
  state.started = true;

  // 7. The machine and its keyboard.
  keyboard::state.enhancedKeyboard =
      pc.machineModel != 0xFD && pc.machineModel != 0xFF && (pc.keyboardFlags96 & 0x10) != 0;
  state.recorded.equipmentWord = pc.equipmentWord;

  // 8. The display state; the TextCursor starts where DOS left its cursor.
  state.recorded.videoMode = videoBios::currentVideoMode();
  state.recorded.textRows = pc.vga.textRows;
  state.recorded.cursorRow = pc.vga.cursorRow;
  state.recorded.cursorColumn = pc.vga.cursorColumn;
  display::useStartupTextScreen();
  display::state.textCursor =
      display::TextCursor{static_cast<std::uint8_t>(pc.vga.cursorRow + 1),
                          static_cast<std::uint8_t>(pc.vga.cursorColumn + 1)};

  // 9. Room for the static data and the stack.
  if (dataArea < kStaticDataAndStackBytes) startupFailure(errors::kStartupOutOfMemory);

  // 10. The console flags; DOS's break checking off.
  keyboard::state.stdinIsConsole = dos::handleIsConsole(0);
  display::state.stdoutIsConsole = dos::handleIsConsole(1);
  state.recorded.breakChecking = dos::breakChecking();
  dos::setBreakChecking(false);

  // 11. The string storage in the rest of the data area.
  if (!numeric::setUpStringStorage(dataArea - kStaticDataAndStackBytes)) {
    errors::setCallAddress(errors::CodeAddress{});
    errors::raiseRunTimeError(errors::kOutOfMemory);
  }

  // 12. The observer's frame records, when it wants them, go out after each frame.
  const smear::FrameReport report = [](const smear::FrameRecord& record) {
    state.observer->frameDrawn(record);
  };
  smear::runSmear(state.observer->recordsFrames() ? report : nullptr);
}

}  // namespace program
