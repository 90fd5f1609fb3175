#include "platform/keyboard_bios.h"

#include "platform/pc.h"

namespace platform::keyboardBios {
namespace {

std::uint16_t front() { return pc.keys.codes[pc.keys.head]; }

void dropFront() {
  pc.keys.head = (pc.keys.head + 1) % KeyBuffer::kCapacity;
  --pc.keys.count;
}

// Keys that only the enhanced keyboard has (F11, F12 and the combinations with scan codes from
// 85h on) are invisible to the plain functions.
bool hiddenFromPlainFunctions(std::uint16_t code) {
  const std::uint8_t scan = code >> 8;
  const std::uint8_t character = code & 0xFF;
  return (character == 0x00 || character == 0xE0) && scan >= 0x85;
}

}  // namespace

bool typeKey(std::uint16_t keyCode) {
  KeyBuffer& keys = pc.keys;
  if (keys.count == KeyBuffer::kCapacity) return false;
  keys.codes[(keys.head + keys.count) % KeyBuffer::kCapacity] = keyCode;
  ++keys.count;
  return true;
}

bool keyWaiting(bool extendedFunctions) {
  if (!extendedFunctions) {
    while (pc.keys.count > 0 && hiddenFromPlainFunctions(front())) dropFront();
  }
  return pc.keys.count > 0;
}

std::uint16_t readKey(bool extendedFunctions) {
  if (!keyWaiting(extendedFunctions)) return 0;
  std::uint16_t code = front();
  dropFront();
  if (!extendedFunctions && (code & 0xFF) == 0xE0 && (code >> 8) != 0) code &= 0xFF00;
  return code;
}

void flush() {
  pc.keys.head = 0;
  pc.keys.count = 0;
}

int waitingCount() { return pc.keys.count; }

}  // namespace platform::keyboardBios
