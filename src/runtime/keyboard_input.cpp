/*
 * Turns key codes from the keyboard BIOS, or bytes of redirected standard input, into string
 * temporaries. Polling takes only what is already waiting, while the counted read loops until each
 * byte is filled. Both sort codes through the same classification and scan code filter, but they
 * treat Ctrl-Break and extended keys differently.
 */
#include "runtime/keyboard_input.h"

#include "platform/pc.h"
#include "runtime/run_time_errors.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"

namespace runtime {
namespace {

using platform::keyboardBios::keyWaiting;
using platform::keyboardBios::readKey;

numeric::StringValue bytesString(std::initializer_list<std::uint8_t> bytes) {
  numeric::StringValue value = numeric::makeTemporary(static_cast<std::uint16_t>(bytes.size()));
  auto target = numeric::temporaryBytes(value);
  std::size_t i = 0;
  for (std::uint8_t b : bytes) target[i++] = b;
  return value;
}

std::uint8_t standardInputByte() {
  const auto byte = platform::dos::readStandardInput();
  if (!byte) endAtEndOfInput();
  return *byte;
}

}  // namespace

bool recognisedScanCode(std::uint8_t s) {
  // Codes in the gaps are rejected: 0x4B and 0x4D pass, but 0x4C between them does not.
  return s == 0x03 || s == 0x0F || (s >= 0x10 && s <= 0x19) || (s >= 0x1E && s <= 0x26) ||
         (s >= 0x2C && s <= 0x32) || (s >= 0x3B && s <= 0x44) || s == 0x47 || s == 0x48 ||
         s == 0x49 || s == 0x4B || s == 0x4D || s == 0x4F || s == 0x50 || s == 0x51 ||
         s == 0x52 || s == 0x53 || (s >= 0x54 && s <= 0x8C);
}

KeyClass classifyKey(std::uint16_t keyCode, bool enhancedKeyboard) {
  const std::uint8_t character = keyCode & 0xFF;
  const std::uint8_t scan = keyCode >> 8;
  // Tested first because a zero character would also match the extended case below. With an
  // enhanced keyboard 0x48E0 is extended; without one it is an ordinary key with character 0xE0.
  if (character == 0 && scan == 0) return KeyClass::CtrlBreak;
  if (character == 0 || (enhancedKeyboard && (character == 0xE0 || character == 0xF0))) {
    return KeyClass::Extended;
  }
  return KeyClass::Ordinary;
}

numeric::StringValue pollKey() {
  platform::pc.host->keyboardPoll();
  serviceInterrupts();
  if (!state.stdinIsConsole) return bytesString({standardInputByte()});
  const bool enhanced = state.enhancedKeyboard;
  // A dropped key does not end the poll: the loop goes on to the next one, so an empty result
  // means that no reportable key was left waiting.
  while (keyWaiting(enhanced)) {
    const std::uint16_t code = readKey(enhanced);
    switch (classifyKey(code, enhanced)) {
      case KeyClass::Ordinary:
        return bytesString({static_cast<std::uint8_t>(code & 0xFF)});
      case KeyClass::Extended:
        // Code 0x3B00 gives the two bytes 0 and 0x3B.
        if (recognisedScanCode(code >> 8)) return bytesString({0, static_cast<std::uint8_t>(code >> 8)});
        break;  // dropped
      case KeyClass::CtrlBreak:
        break;  // dropped
    }
  }
  return numeric::makeTemporary(0);
}

numeric::StringValue readKeys(std::int16_t count, std::uint16_t channel) {
  // Only the low byte is compared with 0xFF, so channel 0x7FFF also reads the keyboard.
  const bool keyboard = channel == 0 || (channel & 0xFF) == 0xFF;
  if (!keyboard) raiseRunTimeError(kIllegalFunctionCall);  // no file is ever open
  if (count < 0) raiseRunTimeError(kIllegalFunctionCall);
  numeric::StringValue result = numeric::makeTemporary(static_cast<std::uint16_t>(count));
  const bool enhanced = state.enhancedKeyboard;
  for (int i = 0; i < count; ++i) {
    // This zero is what an extended key or Ctrl-Break stores, since neither case below assigns the
    // byte.
    std::uint8_t byte = 0;
    if (!state.stdinIsConsole) {
      byte = standardInputByte();
    } else {
      for (bool stored = false; !stored;) {
        serviceInterrupts();
        if (!keyWaiting(enhanced)) {
          if (!platform::pc.host->waitForKey()) endAtEndOfInput();
          // The wait's return is not taken as proof of a key: interrupts are serviced and the
          // queue is tested again.
          continue;
        }
        const std::uint16_t code = readKey(enhanced);
        switch (classifyKey(code, enhanced)) {
          case KeyClass::Ordinary:
            byte = code & 0xFF;
            stored = true;
            break;
          case KeyClass::Extended:
            stored = recognisedScanCode(code >> 8);  // stores 0; the scan code is not kept
            break;
          // Unlike in the poll, Ctrl-Break counts here as one of the characters asked for.
          case KeyClass::CtrlBreak:
            stored = true;
            break;
        }
      }
    }
    // The storage may have moved while we waited: look the bytes up for each one.
    numeric::temporaryBytes(result)[i] = byte;
  }
  return result;
}

}  // namespace runtime
