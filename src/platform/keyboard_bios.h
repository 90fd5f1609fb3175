#pragma once
#include <array>
#include <cstdint>

namespace platform {

// The keyboard BIOS's key buffer: 16-bit key codes (scan byte high, character byte low) in the
// order typed. A PC's buffer holds 15 keys; a key typed into a full buffer is lost.
struct KeyBuffer {
  static constexpr int kCapacity = 15;
  std::array<std::uint16_t, kCapacity> codes{};
  int head = 0;
  int count = 0;
};

namespace keyboardBios {

// The keyboard interrupt: a key typed on the keyboard. Returns false when the buffer is full
// and the key was lost.
bool typeKey(std::uint16_t keyCode);

// Functions 01h / 11h: is a key waiting? (The plain form does not report the enhanced
// keyboard's own keys; see readKey.)
bool keyWaiting(bool extendedFunctions);

// Functions 00h / 10h: take the next key. The caller has made sure one is waiting. The plain
// form returns the grey keys' E0h character bytes as 00h and skips keys a basic keyboard has
// not got.
std::uint16_t readKey(bool extendedFunctions);

// Empty the buffer (DOS's input flush).
void flush();

int waitingCount();

}  // namespace keyboardBios
}  // namespace platform
