#pragma once
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keyboard_bios.h"
#include "platform/vga.h"
#include "platform/video_bios.h"

namespace platform {

// How the PC is built: what the host chose on its command line.
struct MachineConfig {
  VideoAdapter adapter = VideoAdapter::Vga;
  DosVersion dosVersion;
  std::uint32_t dataAreaBytes = 65536;
  bool enhancedKeyboard = true;
  HandleKind handle0 = HandleKind::Console;
  HandleKind handle1 = HandleKind::Console;
  std::vector<std::string> environment;
  // The text screen DOS leaves: 25 rows, or 60 with the 8 x 8 font (no option sets this; tests
  // power on that way).
  int startupTextRows = 25;
};

// The one PC the program runs on.
struct Pc {
  MachineConfig config;
  Host* host = nullptr;
  Vga vga;
  KeyBuffer keys;
  DosState dos;
  // BIOS data: machine model byte (F000:FFFE) and keyboard flag byte 0040:0096h.
  std::uint8_t machineModel = 0xFC;
  std::uint8_t keyboardFlags96 = 0x10;
  std::uint16_t equipmentWord = 0x0020;  // 80 x 25 colour
};

extern Pc pc;

// Power the PC on: the start-up text screen, an empty key buffer, DOS as configured.
void powerOn(const MachineConfig& config, Host* host);

}  // namespace platform
