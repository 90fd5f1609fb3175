/*
 * Brings the program to its end from each cause: a normal finish, a run-time error, the end of
 * input or a termination signal. Each entry point settles the end code or signal status in the
 * shared state and then calls runEnding, which may prompt for a key, tells the observer, puts the
 * display back and passes to finishEnding. That last step undoes the interrupt and break settings
 * and throws ProgramTermination with the exit status, so control does not come back to the caller.
 */
#include "program/ending.h"

#include <string_view>

#include "display/point_handover.h"
#include "display/raster_surface.h"
#include "display/screen_mode.h"
#include "errors/ending.h"
#include "errors/run_time_errors.h"
#include "keyboard/keyboard_state.h"
#include "numeric/arithmetic_environment.h"
#include "numeric/string_value.h"
#include "platform/interrupts.h"
#include "platform/pc.h"
#include "program/exit_status.h"
#include "program/observer.h"
#include "program/program_state.h"
#include "program/program_termination.h"

namespace program {
namespace {

namespace dos = platform::dos;
namespace videoBios = platform::videoBios;
using platform::pc;

constexpr std::string_view kHitAnyKey = "Hit any key to return to system";

// The empty asm statement keeps the compiler from removing the countdown loop, which has no other
// effect.
void keyPrompt() {
  dos::consoleOutput("\r\n");
  dos::consoleOutput(kHitAnyKey);
  // A short pause, as long as the processor takes to count down.
  for (int countdown = 200 * 1000; countdown > 0; --countdown) asm volatile("");
  dos::flushAndWaitForKey();
  // A termination request during the wait ends it, and the ending goes on with its status.
  if (const int signal = platform::interrupts::pendingTerminationSignal()) {
    state.signalStatus = kExitInterrupted + signal;
  }
  dos::consoleOutput("\r\n");
}

void restoreDisplay() {
  const auto& recorded = state.recorded;
  const bool equipmentChanged = pc.equipmentWord != recorded.equipmentWord;
  pc.equipmentWord = recorded.equipmentWord;
  const display::DisplayState& shown = display::state;
  // Setting the mode clears the screen, so it is done only when mode, rows, colour switch or
  // equipment word differ from what was wanted at the end.
  if (shown.mode->biosMode != recorded.videoMode || shown.textRows != recorded.textRows ||
      !shown.colorSwitch || equipmentChanged) {
    videoBios::setVideoMode(recorded.videoMode);
    // Must follow setVideoMode, which goes back to the 16-line font and 25 text rows.
    if (recorded.textRows == 60) videoBios::loadFont8x8For60Rows();
    display::useStartupTextScreen();
    display::state.textCursor = display::TextCursor{1, 1};
  } else {
    // The text screen was kept: what DOS wrote on it (a report) stays, and its prompt follows.
    display::state.textCursor =
        display::TextCursor{static_cast<std::uint8_t>(pc.vga.cursorRow + 1),
                            static_cast<std::uint8_t>(pc.vga.cursorColumn + 1)};
  }
  // The display layer counts from 1 and the BIOS from 0: a text cursor at row 25 becomes BIOS row
  // 24.
  videoBios::setCursorPosition(static_cast<std::uint8_t>(display::state.textCursor.row - 1),
                               static_cast<std::uint8_t>(display::state.textCursor.column - 1));
  videoBios::setCursorVisible(true);
}

}  // namespace

// A signal outranks the end code, so a signal caught during the key prompt replaces the status of
// the error being reported.
int exitStatusFor(std::uint16_t endCode) {
  if (state.signalStatus != 0) return state.signalStatus;
  if (endCode == 0) return kExitNormal;
  if (endCode == errors::kRequiresDos210) return kExitRequiresDos210;
  if (endCode == errors::kStartupOutOfMemory) return kExitStartupOutOfMemory;
  return endCode & 0xFF;
}

void endOnSignal(int signal) {
  state.signalStatus = kExitInterrupted + signal;
  // With the code at zero the ending is not taken for a failed start, so a display in use is still
  // restored.
  state.endCode = 0;
  runEnding();
}

void runEnding() {
  // Set before anything else, so that an error raised from here on goes straight to finishEnding
  // and serviceInterrupts does not start a second ending.
  state.ending = true;
  const std::uint16_t code = state.endCode;
  const bool startupFailed = code >= errors::kRequiresDos210;
  // The prompt appears only after a run-time error with both input and output on the console, and
  // not when a signal is ending the program.
  if (!startupFailed && code != 0 && keyboard::state.stdinIsConsole &&
      display::state.stdoutIsConsole && state.signalStatus == 0) {
    keyPrompt();
  }
  state.observer->endingBegins();
  if (!startupFailed && display::state.used) restoreDisplay();
  finishEnding();
}

void finishEnding() {
  platform::interrupts::restoreDivideErrorHandler();
  platform::interrupts::restoreTerminationRequests();
  // The recorded break setting is put back only if the program got as far as being started.
  if (state.started) dos::setBreakChecking(state.recorded.breakChecking);
  throw ProgramTermination{exitStatusFor(state.endCode)};
}

}  // namespace program

// The endings the layers below declare: this layer owns them.
namespace errors {

void raiseRunTimeError(std::uint16_t code) {
  using program::state;
  // Leaves before endCode is overwritten, so the first cause still decides the exit status.
  if (state.ending) program::finishEnding();  // the ending raises no further errors
  state.endCode = code;
  // Clear what an interrupted operation may have left half done.
  numeric::releaseAllTemporaries();
  display::clearCircleOptions();
  numeric::resetArithmeticEnvironment();
  const CodeAddress address = callAddress();
  platform::dos::consoleOutput(reportFor(code, address.segment, address.offset));
  program::runEnding();
}

void endProgram() {
  program::state.endCode = 0;
  program::runEnding();
}

// Leaves endCode as it stands, where endProgram clears it, so the status follows from the value
// already stored.
void endAtEndOfInput() {
  program::runEnding();
}

void serviceInterrupts() {
  if (const int signal = platform::interrupts::pendingTerminationSignal()) {
    if (!program::state.ending) program::endOnSignal(signal);
  }
}

}  // namespace errors
