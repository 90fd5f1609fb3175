#include "platform/keyboard_bios.h"

#include <algorithm>
#include <array>

#include "platform/pc.h"

namespace platform::keyboardBios {
namespace {

constexpr std::uint8_t kGreyMarker = 0xE0;      // character byte of the grey keys
constexpr std::uint8_t kEnhancedMarker = 0xF0;  // character byte marking an enhanced-only key
constexpr std::uint8_t kGreyKeypadScan = 0xE0;  // scan byte of the grey keypad's Enter and /
constexpr std::uint8_t kHighestPlainScan = 0x84;

// Combinations with character byte 00h that only the enhanced keyboard sends although their
// scan bytes lie in the plain range: Alt with Esc, Backspace, [, ], Enter, ;, ', `, \, ",",
// ., /, the keypad's *, - and +, and the keypad's 5.
constexpr std::array<std::uint8_t, 16> kEnhancedOnlyAltScans = {
    0x01, 0x0E, 0x1A, 0x1B, 0x1C, 0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35, 0x37, 0x4A, 0x4C, 0x4E,
};

std::uint16_t front() {
  return pc.keys.codes[pc.keys.head];
}

void dropFront() {
  pc.keys.head = (pc.keys.head + 1) % KeyBuffer::kCapacity;
  --pc.keys.count;
}

bool hiddenFromPlainFunctions(std::uint16_t code) {
  const std::uint8_t scan = scanOf(code);
  const std::uint8_t character = characterOf(code);
  if (scan == kGreyKeypadScan) return false;
  if (scan > kHighestPlainScan) return true;
  if (character == kEnhancedMarker && scan != 0) return true;
  return character == 0 && std::find(kEnhancedOnlyAltScans.begin(), kEnhancedOnlyAltScans.end(),
                                     scan) != kEnhancedOnlyAltScans.end();
}

std::uint16_t asPlainRead(std::uint16_t code) {
  const std::uint8_t scan = scanOf(code);
  const std::uint8_t character = characterOf(code);
  if (scan == kGreyKeypadScan) {
    const std::uint8_t mainScan = character == 0x0D || character == 0x0A ? 0x1C : 0x35;
    return static_cast<std::uint16_t>(mainScan << 8 | character);
  }
  if (character == kGreyMarker && scan != 0) return static_cast<std::uint16_t>(scan << 8);
  return code;
}

std::uint16_t asExtendedRead(std::uint16_t code) {
  if (characterOf(code) == kEnhancedMarker && scanOf(code) != 0) return code & 0xFF00;
  return code;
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
  const std::uint16_t code = front();
  dropFront();
  return extendedFunctions ? asExtendedRead(code) : asPlainRead(code);
}

void flush() {
  pc.keys.head = 0;
  pc.keys.count = 0;
}

int waitingCount() {
  return pc.keys.count;
}

bool poll() {
  return pc.host->keyboardPoll();
}

bool waitForKey() {
  return pc.host->waitForKey();
}

}  // namespace platform::keyboardBios
