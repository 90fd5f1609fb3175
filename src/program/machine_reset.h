#pragma once
#include "platform/pc.h"
#include "program/observer.h"

namespace program {

// Put the whole machine back to its power-on state: the PC as configured, serving `host`, and
// every subsystem's state as before start-up, the arithmetic's noted conditions (software and
// coprocessor) and rounding included. `observer` (none when null) watches the program.
void resetMachine(const platform::MachineConfig& config, platform::Host* host,
                  Observer* observer = nullptr);

}  // namespace program
