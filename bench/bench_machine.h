#pragma once
// The machine the benchmarks run on: the PC with a host that takes nothing in and lets nothing
// out, and the state the program is in once start-up is done.
#include <cstddef>
#include <cstdint>

#include "display/screen_mode.h"
#include "numeric/string_value.h"
#include "platform/pc.h"
#include "program/machine_reset.h"

namespace bench_machine {

class QuietHost : public platform::Host {
 public:
  bool keyboardPoll() override { return true; }
  bool waitForKey() override { return false; }
  int readStandardInput() override { return -1; }
  void writeStandardOutput(const std::uint8_t*, std::size_t) override {}
};

inline QuietHost host;

// String storage set up with `stringBytes`, mode 12 on the screen.
inline void startInMode12(std::size_t stringBytes = 21058) {
  program::resetMachine(platform::MachineConfig{}, &host);
  numeric::setUpStringStorage(stringBytes);
  display::setScreenMode(display::ArgumentList{12});
}

}  // namespace bench_machine
