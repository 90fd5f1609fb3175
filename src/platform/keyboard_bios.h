#pragma once
#include <array>
#include <cstdint>

namespace platform {

// The keyboard BIOS's key buffer: 16-bit key codes (scan byte high, character byte low) in the
// order typed. A PC's buffer holds 15 keys; a key typed into a full buffer is lost.
//
// The codes are held as the extended read (function 10h) gives them, which is what the key
// table (key_names.h) produces: the grey keys with E0h as their character byte, the keys and
// combinations that only the enhanced keyboard has with their own codes (F11 8500h, Alt-Enter
// 1C00h, Ctrl-Up 8D00h, ...).
struct KeyBuffer {
  static constexpr int kCapacity = 15;
  std::array<std::uint16_t, kCapacity> codes{};
  int head = 0;
  int count = 0;
};

// The two bytes of a key code.
inline std::uint8_t scanOf(std::uint16_t keyCode) {
  return static_cast<std::uint8_t>(keyCode >> 8);
}
inline std::uint8_t characterOf(std::uint16_t keyCode) {
  return static_cast<std::uint8_t>(keyCode & 0xFF);
}

namespace keyboardBios {

// The keyboard interrupt: a key typed on the keyboard. Returns false when the buffer is full
// and the key was lost.
bool typeKey(std::uint16_t keyCode);

// Functions 01h / 11h: is a key waiting? The plain form (01h) first takes out and throws away
// the keys at the front that it does not show (see readKey), as a PC's BIOS does.
bool keyWaiting(bool extendedFunctions);

// Functions 00h / 10h: take the next key. The caller has made sure that one is waiting (0 is
// given otherwise).
//
// The extended form gives every key as it is, except that a character byte F0h (a marker for
// an enhanced-keyboard key) with a non-zero scan byte reads as 00h.
//
// The plain form gives only what a keyboard without the extended functions could send:
// - keys with a scan byte above 84h (F11, F12 and their combinations, Ctrl-Up, Ctrl-Tab, Alt
//   with the grey keys, ...) and keys marked with the character byte F0h are skipped;
// - so are the enhanced keyboard's other own combinations, all with character byte 00h: Alt
//   with Esc, Backspace, Enter and the punctuation keys, Alt with the keypad's *, - and +, and
//   the keypad's 5 without NumLock;
// - a grey key's character byte E0h reads as 00h, so Grey-Up gives 4800h like Up;
// - the grey keypad's Enter and / (scan byte E0h) read with the main keys' scan bytes 1Ch and
//   35h.
std::uint16_t readKey(bool extendedFunctions);

// Empty the buffer (DOS's input flush).
void flush();

int waitingCount();

// The moments at which keys come in from outside, which the host serves. The program polls the
// keyboard once a frame: the keys that are due arrive, and false means that none will ever
// come again. When it waits for a key with the buffer empty: true once a key may have
// arrived, false when none ever will.
bool poll();
bool waitForKey();

}  // namespace keyboardBios
}  // namespace platform
