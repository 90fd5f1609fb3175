/*
 * Rebuilds the PC first and then overwrites each subsystem's global state with a freshly
 * constructed value, so nothing from an earlier run carries over into the next.
 */
#include "program/machine_reset.h"

#include "display/raster_surface.h"
#include "display/screen_mode.h"
#include "errors/run_time_errors.h"
#include "keyboard/keyboard_state.h"
#include "numeric/arithmetic_environment.h"
#include "numeric/numeric_state.h"
#include "numeric/string_storage_state.h"
#include "program/program_state.h"
#include "smear/smear_program.h"

namespace program {
namespace {

// Its inherited methods do nothing and ask for no frame records, so callers can use the observer
// pointer without a null test.
Observer nobody;

}  // namespace

void resetMachine(const platform::MachineConfig& config, platform::Host* host, Observer* observer) {
  platform::powerOn(config, host);
  numeric::state = numeric::NumericState{};
  numeric::resetArithmeticEnvironment();  // the software flags and the coprocessor's alike
  numeric::stringStorage = numeric::StringStorageState{};
  display::state = display::DisplayState{};
  display::useStartupTextScreen();
  keyboard::state = keyboard::KeyboardState{};
  errors::setCallAddress(errors::CodeAddress{});
  program::state = program::ProgramState{};
  // Must follow the assignment above, which sets the pointer back to null.
  program::state.observer = observer != nullptr ? observer : &nobody;
  smear::clearVariables();
}

}  // namespace program
