#pragma once
#include "platform/pc.h"

namespace program {

// Put the whole machine back to its power-on state: the PC as configured and every
// subsystem's state as before start-up.
void resetMachine(const platform::MachineConfig& config, platform::Host* host);

}  // namespace program
