// setScreenMode and setColor with any argument list: either they succeed, or they raise
// error 5 and leave the picture, the palette and the current mode as they were.
#include <cstring>

#include "display/raster_surface.h"
#include "display/screen_mode.h"
#include "display/text_output.h"
#include "fuzz_machine.h"
#include "numeric/string_value.h"

namespace {

display::ArgumentList argumentsFrom(fuzzing::Input& in) {
  display::ArgumentList list;
  list.count = in.take<std::uint8_t>() % 7;
  for (int i = 0; i < list.count; ++i) {
    const auto present = in.take<std::uint8_t>();
    // Mostly small values, sometimes any 16-bit value.
    const auto value = in.take<std::int16_t>();
    if (present & 1) list.slots[i] = (present & 2) ? value : static_cast<std::int16_t>(value & 0x1F);
  }
  return list;
}

bool sameScreen(const platform::Vga& a, const platform::Vga& b) {
  return a.planes == b.planes && a.textCells == b.textCells && a.palette == b.palette &&
         a.biosMode == b.biosMode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  platform::MachineConfig config;
  config.adapter = in.take<std::uint8_t>() & 1 ? platform::VideoAdapter::Ega
                                                : platform::VideoAdapter::Vga;
  fuzzing::powerOn(config);
  numeric::setUpStringStorage(21058);
  for (int call = 0; call < 4 && !in.empty(); ++call) {
    const bool color = in.take<std::uint8_t>() & 1;
    const display::ArgumentList arguments = argumentsFrom(in);
    static platform::Vga before, atEnding;
    before = platform::pc.vga;
    const display::ScreenModeDescriptor* mode = display::state.mode;
    const display::ScreenModeDescriptor* modeAtEnding = nullptr;
    fuzzing::quietHost().onEnding = [&] {
      atEnding = platform::pc.vga;
      modeAtEnding = display::state.mode;
    };
    const int error = fuzzing::errorOf([&] {
      if (color) {
        display::setColor(arguments);
      } else {
        display::setScreenMode(arguments);
      }
    });
    if (error == 0) continue;
    if (error != 5) __builtin_trap();
    if (!sameScreen(before, atEnding)) __builtin_trap();
    if (modeAtEnding != mode) __builtin_trap();
    return 0;
  }
  return 0;
}
