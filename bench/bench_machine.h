#pragma once
// The machine the benchmarks run on: the PC with the fake host, which takes nothing in and lets
// nothing out, and the state the program is in once start-up is done.
#include <cstddef>

#include "display/screen_mode.h"
#include "fake_host.h"
#include "numeric/string_value.h"

namespace bench_machine {

inline testing_support::FakeHost host;

// String storage set up with `stringBytes`, mode 12 on the screen.
inline void startInMode12(std::size_t stringBytes = 21058) {
  testing_support::powerOn(host);
  numeric::setUpStringStorage(stringBytes);
  display::setScreenMode(display::ArgumentList{12});
}

}  // namespace bench_machine
