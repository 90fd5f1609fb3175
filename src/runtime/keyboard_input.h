#pragma once
#include <cstdint>

#include "numeric/string_value.h"

namespace runtime {

// The next waiting key as a temporary of 0, 1 or 2 bytes, without waiting: an ordinary key's
// character byte, a recognised extended key's 0 and scan byte, or the empty string. Reads a
// byte of standard input instead when it is not the console; its end ends the program.
numeric::StringValue pollKey();

// Wait for `count` characters (from the keyboard for channel 0 or any channel whose low byte is
// FFh) and give them as a temporary. A negative count raises error 5.
numeric::StringValue readKeys(std::int16_t count, std::uint16_t channel);

// How a key code read from the keyboard BIOS counts.
enum class KeyClass { CtrlBreak, Extended, Ordinary };
KeyClass classifyKey(std::uint16_t keyCode, bool enhancedKeyboard);

// Whether an extended key's scan code is one that is reported (all others are dropped).
bool recognisedScanCode(std::uint8_t scanCode);

}  // namespace runtime
