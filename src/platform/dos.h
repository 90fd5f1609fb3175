#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What DOS knows about a standard handle.
enum class HandleKind { Console, Stream };

struct DosVersion {
  int major = 6;
  int minor = 22;
};

// The state of the DOS stand-in.
struct DosState {
  DosVersion version;
  std::uint32_t dataAreaBytes = 65536;  // what DOS makes available for the data area
  HandleKind handle0 = HandleKind::Console;
  HandleKind handle1 = HandleKind::Console;
  bool breakChecking = true;
  std::vector<std::string> environment;  // NAME=value entries, in order
  bool inputEnded = false;
};

namespace dos {

DosVersion version();
std::uint32_t availableDataArea();

// Device information of handle 0 or 1: a character device with the console bit set, or not.
bool handleIsConsole(int handle);

// Read one byte from handle 0 (the real standard input); nullopt at its end.
std::optional<std::uint8_t> readStandardInput();

// Direct console output of one byte to handle 1: the screen (through the video BIOS
// teletype) when handle 1 is the console, else the real standard output.
void consoleOutput(std::uint8_t byte);
void consoleOutput(std::string_view text);

// Write bytes to handle 1.
void writeHandle1(const std::uint8_t* bytes, std::size_t count);

// Function 0Ch with 08h: discard every key typed so far, then wait for one key without echo.
// Returns false when no key will come, or when a termination request ends the wait.
bool flushAndWaitForKey();

bool breakChecking();
void setBreakChecking(bool on);

// The value of an environment entry named exactly `name`; nullopt when there is none.
std::optional<std::string> environmentValue(std::string_view name);

}  // namespace dos
}  // namespace platform
