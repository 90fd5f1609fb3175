/*
 * Answers the program's DOS requests from the state in pc.dos and exchanges real input and output
 * with pc.host. Output to handle 1 depends on its kind: a console byte goes through the video BIOS
 * teletype and then to the host's console copy, while a stream passes its bytes straight to the
 * host.
 */
#include "platform/dos.h"

#include "platform/interrupts.h"
#include "platform/pc.h"

namespace platform::dos {
namespace {

// The attribute DOS's console driver gives the BIOS teletype in graphics modes.
constexpr std::uint8_t kConsoleAttribute = 0x07;

}  // namespace

DosVersion version() {
  return pc.dos.version;
}

std::uint32_t availableDataArea() {
  return pc.dos.dataAreaBytes;
}

bool handleIsConsole(int handle) {
  // A handle other than 0 is answered as handle 1.
  return (handle == 0 ? pc.dos.handle0 : pc.dos.handle1) == HandleKind::Console;
}

std::optional<std::uint8_t> readStandardInput() {
  if (pc.dos.inputEnded) return std::nullopt;
  const int byte = pc.host->readStandardInput();
  if (byte < 0) {
    // The end is remembered, so later calls return nullopt without asking the host again.
    pc.dos.inputEnded = true;
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(byte);
}

void consoleOutput(std::uint8_t byte) {
  if (handleIsConsole(1)) {
    videoBios::teletype(byte, kConsoleAttribute);
    pc.host->consoleOutput(byte);
  } else {
    pc.host->writeStandardOutput(&byte, 1);
  }
}

void consoleOutput(std::string_view text) {
  for (char c : text) consoleOutput(static_cast<std::uint8_t>(c));
}

void writeHandle1(const std::uint8_t* bytes, std::size_t count) {
  if (handleIsConsole(1)) {
    for (std::size_t i = 0; i < count; ++i) consoleOutput(bytes[i]);
  } else {
    pc.host->writeStandardOutput(bytes, count);
  }
}

bool flushAndWaitForKey() {
  keyboardBios::flush();
  while (!keyboardBios::keyWaiting(false)) {
    // A termination request ends the wait as a key would not: the caller learns of it.
    if (interrupts::pendingTerminationSignal() != 0) return false;
    // A true result does not prove a key came: the loop tests the buffer and the termination
    // request again.
    if (!keyboardBios::waitForKey()) return false;
  }
  keyboardBios::readKey(false);
  return true;
}

bool breakChecking() {
  return pc.dos.breakChecking;
}
void setBreakChecking(bool on) {
  pc.dos.breakChecking = on;
}

std::optional<std::string> environmentValue(std::string_view name) {
  for (const std::string& entry : pc.dos.environment) {
    const auto equals = entry.find('=');
    // The split is at the first '=' and case counts: "A=b=c" gives "b=c" for "A". The first
    // matching entry wins, and one without '=' is skipped.
    if (equals != std::string::npos && std::string_view(entry).substr(0, equals) == name) {
      return entry.substr(equals + 1);
    }
  }
  return std::nullopt;
}

}  // namespace platform::dos
