#include "platform/pc.h"

namespace platform {

Pc pc;

void powerOn(const MachineConfig& config, Host* host) {
  pc = Pc{};
  pc.config = config;
  pc.host = host;
  pc.dos.version = config.dosVersion;
  pc.dos.dataAreaBytes = config.dataAreaBytes;
  pc.dos.handle0 = config.handle0;
  pc.dos.handle1 = config.handle1;
  pc.dos.environment = config.environment;
  pc.keyboardFlags96 = config.enhancedKeyboard ? 0x10 : 0x00;
  // The start-up text screen: DOS left mode 03h with an empty screen and its cursor at the top.
  pc.vga.biosMode = 0x03;
  pc.vga.textRows = Vga::kTextRows;
  if (config.startupTextRows == 60) videoBios::loadFont8x8For60Rows();
  videoBios::loadStandardPalette();
}

}  // namespace platform
