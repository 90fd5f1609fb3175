/*
 * Makes control bytes printable by adding 40h, with the upper half brought down by 80h first.
 */
#include "host/shared/visible_byte.h"

namespace host {

void appendVisible(std::string& text, std::uint8_t byte) {
  if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0) {
    text += static_cast<char>(byte);
    return;
  }
  if (byte >= 0x80) {
    text += "M-";
    byte = static_cast<std::uint8_t>(byte - 0x80);
  }
  text += '^';
  // DEL is set apart because 7Fh + 40h is BFh, beyond ASCII.
  text += byte == 0x7F ? '?' : static_cast<char>(byte + 0x40);
}

}  // namespace host
