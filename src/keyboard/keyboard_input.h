#pragma once
#include <cstdint>

#include "numeric/string_value.h"

namespace keyboard {

// The next waiting key as a temporary of 0, 1 or 2 bytes, without waiting: an ordinary key's
// character byte, a recognised extended key's 0 and scan byte, or the empty string when no key
// (any longer) waits; keys that are not reported are taken out and dropped. Reads one byte of
// standard input instead when it is not the console; its end ends the program, status 0.
// The host gets its chance first: scripted keys arrive and the screen is presented; when the
// host says that no input will ever come again (its window was closed), the program ends as at
// the end of redirected input.
numeric::StringValue pollKey();

// Wait for `count` characters and give them as a temporary of that many bytes. Reads the
// keyboard for channel 0 or any channel whose low byte is FFh; any other channel names a file,
// and none is ever open (error 5). A negative count raises error 5; count 0 gives the empty
// string at once. An extended key stores 0 and its scan code is lost; the Ctrl-Break entry
// stores 0. Reads standard input instead when it is not the console.
numeric::StringValue readKeys(std::int16_t count, std::uint16_t channel);

// How a key code read from the keyboard BIOS counts.
enum class KeyClass { CtrlBreak, Extended, Ordinary };
KeyClass classifyKey(std::uint16_t keyCode, bool enhancedKeyboard);

// Whether an extended key's scan code is one that is reported (all others are dropped).
bool recognisedScanCode(std::uint8_t scanCode);

}  // namespace keyboard
