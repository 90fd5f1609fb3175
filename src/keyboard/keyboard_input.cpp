#include "keyboard/keyboard_input.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "errors/ending.h"
#include "errors/run_time_errors.h"
#include "keyboard/keyboard_state.h"
#include "platform/pc.h"

namespace keyboard {
namespace {

using errors::endAtEndOfInput;
using errors::serviceInterrupts;
using platform::characterOf;
using platform::scanOf;
using platform::keyboardBios::keyWaiting;
using platform::keyboardBios::readKey;

// The scan codes of the extended keys that are reported, as inclusive ranges.
struct ScanRange {
  std::uint8_t first, last;
};
constexpr std::array<ScanRange, 11> kRecognisedScans = {{
    {0x03, 0x03},  // Ctrl-2, the character 0
    {0x0F, 0x0F},  // Shift-Tab
    {0x10, 0x19},  // Alt with Q to P
    {0x1E, 0x26},  // Alt with A to L
    {0x2C, 0x32},  // Alt with Z to M
    {0x3B, 0x44},  // F1 to F10
    {0x47, 0x49},  // Home, Up, PgUp
    {0x4B, 0x4B},  // Left
    {0x4D, 0x4D},  // Right
    {0x4F, 0x53},  // End, Down, PgDn, Ins, Del
    // Shift, Ctrl, Alt with F1 to F10; Ctrl-PrtSc, Ctrl with Left, Right, End, PgDn, Home; Alt
    // with 1 to 0, - and =; Ctrl-PgUp; F11, F12 and their Shift, Ctrl and Alt forms.
    {0x54, 0x8C},
}};

numeric::StringValue temporaryOf(std::initializer_list<std::uint8_t> bytes) {
  const numeric::StringValue value =
      numeric::makeTemporary(static_cast<std::uint16_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), numeric::temporaryBytes(value).begin());
  return value;
}

// One byte of the redirected standard input; its end ends the program. A termination request
// that cut the read short ends it with the request's status instead.
std::uint8_t standardInputByte() {
  const auto byte = platform::dos::readStandardInput();
  if (!byte) {
    serviceInterrupts();
    endAtEndOfInput();
  }
  return *byte;
}

// What one key taken from the BIOS gives: the bytes pollKey reports (none for a dropped key)
// and whether readKeys stores a byte for it (then the first of those bytes, or 0 for the
// Ctrl-Break entry).
struct TakenKey {
  std::uint8_t bytes[2] = {0, 0};
  int reported = 0;  // 0, 1 or 2 bytes for pollKey
  bool stores = false;
};

TakenKey takeKey() {
  const bool enhanced = state.enhancedKeyboard;
  const std::uint16_t code = readKey(enhanced);
  TakenKey key;
  switch (classifyKey(code, enhanced)) {
    case KeyClass::Ordinary:
      // Every character byte is reported as it is, 253 included: this keyboard layer keeps no
      // code of its own for anything.
      key.bytes[0] = characterOf(code);
      key.reported = 1;
      key.stores = true;
      break;
    case KeyClass::Extended:
      if (recognisedScanCode(scanOf(code))) {
        key.bytes[1] = scanOf(code);
        key.reported = 2;
        key.stores = true;
      }
      break;
    case KeyClass::CtrlBreak:
      key.stores = true;  // pollKey drops the entry; readKeys stores 0
      break;
  }
  return key;
}

// The next byte that readKeys stores from the keyboard, waiting for it.
std::uint8_t waitForStoredByte() {
  for (;;) {
    serviceInterrupts();
    if (!keyWaiting(state.enhancedKeyboard)) {
      // No key will ever come: the same end as the end of redirected input.
      if (!platform::keyboardBios::waitForKey()) endAtEndOfInput();
      continue;
    }
    const TakenKey key = takeKey();
    if (key.stores) return key.bytes[0];
  }
}

}  // namespace

KeyboardState state;

bool recognisedScanCode(std::uint8_t scan) {
  for (const ScanRange& range : kRecognisedScans) {
    if (scan >= range.first && scan <= range.last) return true;
  }
  return false;
}

KeyClass classifyKey(std::uint16_t keyCode, bool enhancedKeyboard) {
  const std::uint8_t character = characterOf(keyCode);
  if (character == 0 && scanOf(keyCode) == 0) return KeyClass::CtrlBreak;
  if (character == 0 || (enhancedKeyboard && (character == 0xE0 || character == 0xF0))) {
    return KeyClass::Extended;
  }
  return KeyClass::Ordinary;
}

numeric::StringValue pollKey() {
  if (!platform::keyboardBios::poll()) endAtEndOfInput();
  serviceInterrupts();
  if (!state.stdinIsConsole) return temporaryOf({standardInputByte()});
  while (keyWaiting(state.enhancedKeyboard)) {
    const TakenKey key = takeKey();
    if (key.reported == 1) return temporaryOf({key.bytes[0]});
    if (key.reported == 2) return temporaryOf({key.bytes[0], key.bytes[1]});
  }
  return numeric::makeTemporary(0);
}

numeric::StringValue readKeys(std::int16_t count, std::uint16_t channel) {
  const bool fromKeyboard = channel == 0 || (channel & 0xFF) == 0xFF;
  if (!fromKeyboard) errors::raiseRunTimeError(errors::kIllegalFunctionCall);
  if (count < 0) errors::raiseRunTimeError(errors::kIllegalFunctionCall);
  const numeric::StringValue result = numeric::makeTemporary(static_cast<std::uint16_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::uint8_t byte = state.stdinIsConsole ? waitForStoredByte() : standardInputByte();
    // Nothing allocates while we wait, but look the bytes up afresh for each one all the same.
    numeric::temporaryBytes(result)[static_cast<std::size_t>(i)] = byte;
  }
  return result;
}

}  // namespace keyboard
