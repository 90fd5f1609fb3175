#include "platform/key_names.h"

#include <array>
#include <cctype>
#include <charconv>
#include <strings.h>

namespace platform {
namespace {

// The printable characters of the US layout: the key's scan code, and whether Shift makes it.
struct CharacterKey {
  char character;
  std::uint8_t scan;
};

constexpr std::array<CharacterKey, 47> kUnshifted = {{
    {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06}, {'6', 0x07}, {'7', 0x08},
    {'8', 0x09}, {'9', 0x0A}, {'0', 0x0B}, {'-', 0x0C}, {'=', 0x0D}, {'q', 0x10}, {'w', 0x11},
    {'e', 0x12}, {'r', 0x13}, {'t', 0x14}, {'y', 0x15}, {'u', 0x16}, {'i', 0x17}, {'o', 0x18},
    {'p', 0x19}, {'[', 0x1A}, {']', 0x1B}, {'a', 0x1E}, {'s', 0x1F}, {'d', 0x20}, {'f', 0x21},
    {'g', 0x22}, {'h', 0x23}, {'j', 0x24}, {'k', 0x25}, {'l', 0x26}, {';', 0x27}, {'\'', 0x28},
    {'`', 0x29}, {'\\', 0x2B}, {'z', 0x2C}, {'x', 0x2D}, {'c', 0x2E}, {'v', 0x2F}, {'b', 0x30},
    {'n', 0x31}, {'m', 0x32}, {',', 0x33}, {'.', 0x34}, {'/', 0x35},
}};
// What Shift gives on the same keys, in the same order.
constexpr std::string_view kShifted = "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?";

struct CharacterOnKey {
  std::uint8_t scan;
  bool shifted;
};

std::optional<CharacterOnKey> keyOfCharacter(char c) {
  if (c == ' ') return CharacterOnKey{0x39, false};
  for (std::size_t i = 0; i < kUnshifted.size(); ++i) {
    if (kUnshifted[i].character == c) return CharacterOnKey{kUnshifted[i].scan, false};
    if (kShifted[i] == c) return CharacterOnKey{kUnshifted[i].scan, true};
  }
  return std::nullopt;
}

constexpr std::uint16_t code(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

// A printable character typed with modifiers.
std::optional<std::uint16_t> characterKey(char c, KeyModifiers m) {
  const auto key = keyOfCharacter(c);
  if (!key) return std::nullopt;
  const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
  if (m.alt) {
    if (letter) return code(key->scan, 0);
    if (key->scan >= 0x02 && key->scan <= 0x0D) return code(key->scan + 0x76, 0);  // Alt-1..=
    return code(key->scan, 0);  // Alt with punctuation: the enhanced keyboard's own codes
  }
  if (m.ctrl) {
    if (letter) {
      return code(key->scan, static_cast<std::uint8_t>(std::toupper(c) - '@'));
    }
    switch (c) {
      case '2': case '@': return code(0x03, 0x00);
      case '6': case '^': return code(0x07, 0x1E);
      case '-': case '_': return code(0x0C, 0x1F);
      case '[': return code(0x1A, 0x1B);
      case ']': return code(0x1B, 0x1D);
      case '\\': return code(0x2B, 0x1C);
      case ' ': return code(0x39, 0x20);
      default: return std::nullopt;
    }
  }
  char typed = c;
  if (m.shift && letter) typed = static_cast<char>(std::toupper(c));
  return code(key->scan, static_cast<std::uint8_t>(typed));
}

// Keys that are not characters: their codes plain, with Shift, with Ctrl and with Alt
// (0 where the combination sends nothing).
struct NamedKey {
  std::string_view name;
  std::uint16_t plain, shift, ctrl, alt;
};

constexpr std::array<NamedKey, 36> kNamedKeys = {{
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"Esc", 0x011B, 0x011B, 0x011B, 0x0100},
    {"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"Space", 0x3920, 0x3920, 0x3920, 0x3920},
    {"F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3", 0x3D00, 0x5600, 0x6000, 0x6A00},
    {"F4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5", 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F6", 0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7", 0x4100, 0x5A00, 0x6400, 0x6E00},
    {"F8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9", 0x4300, 0x5C00, 0x6600, 0x7000},
    {"F10", 0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11", 0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
    // The keypad's cursor keys (NumLock off).
    {"Home", 0x4700, 0x4737, 0x7700, 0x9700},
    {"Up", 0x4800, 0x4838, 0x8D00, 0x9800},
    {"PgUp", 0x4900, 0x4939, 0x8400, 0x9900},
    {"Left", 0x4B00, 0x4B34, 0x7300, 0x9B00},
    {"Keypad5", 0x4C00, 0x4C35, 0x8F00, 0},
    {"Right", 0x4D00, 0x4D36, 0x7400, 0x9D00},
    {"End", 0x4F00, 0x4F31, 0x7500, 0x9F00},
    {"Down", 0x5000, 0x5032, 0x9100, 0xA000},
    {"PgDn", 0x5100, 0x5133, 0x7600, 0xA100},
    {"Ins", 0x5200, 0x5230, 0x9200, 0xA200},
    {"Del", 0x5300, 0x532E, 0x9300, 0xA300},
    // The enhanced keyboard's separate cursor keys send E0h as their character byte.
    {"Grey-Home", 0x47E0, 0x47E0, 0x77E0, 0x9700},
    {"Grey-Up", 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {"Grey-PgUp", 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {"Grey-Left", 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {"Grey-Right", 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {"Grey-End", 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {"Grey-Down", 0x50E0, 0x50E0, 0x91E0, 0xA000},
    {"Grey-PgDn", 0x51E0, 0x51E0, 0x76E0, 0xA100},
}};

constexpr std::array<NamedKey, 2> kMoreGreyKeys = {{
    {"Grey-Ins", 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {"Grey-Del", 0x53E0, 0x53E0, 0x93E0, 0xA300},
}};

std::optional<std::uint16_t> namedKey(std::string_view name, KeyModifiers m) {
  auto pick = [&](const NamedKey& k) -> std::optional<std::uint16_t> {
    const std::uint16_t c = m.alt ? k.alt : m.ctrl ? k.ctrl : m.shift ? k.shift : k.plain;
    if (c == 0) return std::nullopt;
    return c;
  };
  for (const NamedKey& k : kNamedKeys) {
    if (strncasecmp(k.name.data(), name.data(), name.size()) == 0 && k.name.size() == name.size()) {
      return pick(k);
    }
  }
  for (const NamedKey& k : kMoreGreyKeys) {
    if (strncasecmp(k.name.data(), name.data(), name.size()) == 0 && k.name.size() == name.size()) {
      return pick(k);
    }
  }
  return std::nullopt;
}

bool startsWithModifier(std::string_view name, std::string_view prefix) {
  return name.size() > prefix.size() && strncasecmp(name.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::optional<std::uint16_t> keyCodeFor(std::string_view base, KeyModifiers m) {
  if (base.size() == 1) return characterKey(base[0], m);
  if (strcasecmp(std::string(base).c_str(), "Comma") == 0) return characterKey(',', m);
  if (strcasecmp(std::string(base).c_str(), "Colon") == 0) return characterKey(':', m);
  if (strcasecmp(std::string(base).c_str(), "Break") == 0) {
    if (m.ctrl && !m.alt && !m.shift) return std::uint16_t{0x0000};
    return std::nullopt;
  }
  return namedKey(base, m);
}

std::optional<std::uint16_t> keyCodeForName(std::string_view name) {
  if (name.size() == 6 && (name.substr(0, 2) == "0x" || name.substr(0, 2) == "0X")) {
    std::uint16_t value = 0;
    const auto digits = name.substr(2);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + 4, value, 16);
    if (error == std::errc{} && end == digits.data() + 4) return value;
    return std::nullopt;
  }
  KeyModifiers m;
  for (bool more = true; more;) {
    more = false;
    if (startsWithModifier(name, "Shift-")) {
      m.shift = more = true;
      name.remove_prefix(6);
    } else if (startsWithModifier(name, "Ctrl-")) {
      m.ctrl = more = true;
      name.remove_prefix(5);
    } else if (startsWithModifier(name, "Alt-")) {
      m.alt = more = true;
      name.remove_prefix(4);
    }
  }
  if (name.empty()) return std::nullopt;
  return keyCodeFor(name, m);
}

std::string acceptedKeyNames() {
  return "a printable character (?, a, A), Enter, Esc, Backspace, Tab, Space, Comma, Colon, "
         "F1..F12, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Keypad5, Grey-Up "
         "(and the other Grey- cursor keys), Ctrl-Break, with Shift-, Ctrl- or Alt- in front, or "
         "a raw BIOS key code 0xSSCC";
}

}  // namespace platform
