#include "platform/key_names.h"

#include <array>
#include <charconv>
#include <utility>

namespace platform {
namespace {

// 0 in a table below: the combination sends no key code. (0000h itself is the Ctrl-Break
// entry, which no combination in these tables sends.)
constexpr std::uint16_t kNone = 0;

// A key of the typewriter block: its scan code, the characters it types without and with
// Shift, and its codes with Ctrl and with Alt.
struct CharacterKey {
  std::uint8_t scan;
  char plain, shifted;
  std::uint16_t ctrl, alt;
};

constexpr std::array<CharacterKey, 48> kCharacterKeys = {{
    {0x02, '1', '!', kNone, 0x7800},   {0x03, '2', '@', 0x0300, 0x7900},
    {0x04, '3', '#', kNone, 0x7A00},   {0x05, '4', '$', kNone, 0x7B00},
    {0x06, '5', '%', kNone, 0x7C00},   {0x07, '6', '^', 0x071E, 0x7D00},
    {0x08, '7', '&', kNone, 0x7E00},   {0x09, '8', '*', kNone, 0x7F00},
    {0x0A, '9', '(', kNone, 0x8000},   {0x0B, '0', ')', kNone, 0x8100},
    {0x0C, '-', '_', 0x0C1F, 0x8200},  {0x0D, '=', '+', kNone, 0x8300},
    {0x10, 'q', 'Q', 0x1011, 0x1000},  {0x11, 'w', 'W', 0x1117, 0x1100},
    {0x12, 'e', 'E', 0x1205, 0x1200},  {0x13, 'r', 'R', 0x1312, 0x1300},
    {0x14, 't', 'T', 0x1414, 0x1400},  {0x15, 'y', 'Y', 0x1519, 0x1500},
    {0x16, 'u', 'U', 0x1615, 0x1600},  {0x17, 'i', 'I', 0x1709, 0x1700},
    {0x18, 'o', 'O', 0x180F, 0x1800},  {0x19, 'p', 'P', 0x1910, 0x1900},
    {0x1A, '[', '{', 0x1A1B, 0x1A00},  {0x1B, ']', '}', 0x1B1D, 0x1B00},
    {0x1E, 'a', 'A', 0x1E01, 0x1E00},  {0x1F, 's', 'S', 0x1F13, 0x1F00},
    {0x20, 'd', 'D', 0x2004, 0x2000},  {0x21, 'f', 'F', 0x2106, 0x2100},
    {0x22, 'g', 'G', 0x2207, 0x2200},  {0x23, 'h', 'H', 0x2308, 0x2300},
    {0x24, 'j', 'J', 0x240A, 0x2400},  {0x25, 'k', 'K', 0x250B, 0x2500},
    {0x26, 'l', 'L', 0x260C, 0x2600},  {0x27, ';', ':', kNone, 0x2700},
    {0x28, '\'', '"', kNone, 0x2800},  {0x29, '`', '~', kNone, 0x2900},
    {0x2B, '\\', '|', 0x2B1C, 0x2B00}, {0x2C, 'z', 'Z', 0x2C1A, 0x2C00},
    {0x2D, 'x', 'X', 0x2D18, 0x2D00},  {0x2E, 'c', 'C', 0x2E03, 0x2E00},
    {0x2F, 'v', 'V', 0x2F16, 0x2F00},  {0x30, 'b', 'B', 0x3002, 0x3000},
    {0x31, 'n', 'N', 0x310E, 0x3100},  {0x32, 'm', 'M', 0x320D, 0x3200},
    {0x33, ',', '<', kNone, 0x3300},   {0x34, '.', '>', kNone, 0x3400},
    {0x35, '/', '?', kNone, 0x3500},   {0x39, ' ', ' ', 0x3920, 0x3920},
}};

// A key that types no character of its own: its codes plain, with Shift, Ctrl and Alt.
struct NamedKey {
  std::string_view name;
  std::uint16_t plain, shift, ctrl, alt;
};

constexpr std::array<NamedKey, 38> kNamedKeys = {{
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"Esc", 0x011B, 0x011B, 0x011B, 0x0100},
    {"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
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
    // The keypad with NumLock off: Shift gives its digit; Alt makes it a digit of a character
    // code typed with Alt held, which sends nothing by itself.
    {"Home", 0x4700, 0x4737, 0x7700, kNone},
    {"Up", 0x4800, 0x4838, 0x8D00, kNone},
    {"PgUp", 0x4900, 0x4939, 0x8400, kNone},
    {"Left", 0x4B00, 0x4B34, 0x7300, kNone},
    {"Keypad5", 0x4C00, 0x4C35, 0x8F00, kNone},
    {"Right", 0x4D00, 0x4D36, 0x7400, kNone},
    {"End", 0x4F00, 0x4F31, 0x7500, kNone},
    {"Down", 0x5000, 0x5032, 0x9100, kNone},
    {"PgDn", 0x5100, 0x5133, 0x7600, kNone},
    {"Ins", 0x5200, 0x5230, 0x9200, kNone},
    {"Del", 0x5300, 0x532E, 0x9300, kNone},
    // The enhanced keyboard's separate keys: E0h as the character byte, Shift changes nothing.
    {"Grey-Home", 0x47E0, 0x47E0, 0x77E0, 0x9700},
    {"Grey-Up", 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {"Grey-PgUp", 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {"Grey-Left", 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {"Grey-Right", 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {"Grey-End", 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {"Grey-Down", 0x50E0, 0x50E0, 0x91E0, 0xA000},
    {"Grey-PgDn", 0x51E0, 0x51E0, 0x76E0, 0xA100},
    {"Grey-Ins", 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {"Grey-Del", 0x53E0, 0x53E0, 0x93E0, 0xA300},
    {"Grey-Enter", 0xE00D, 0xE00D, 0xE00A, 0xA600},
}};

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

bool startsWithIgnoringCase(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && sameIgnoringCase(name.substr(0, prefix.size()), prefix);
}

std::optional<std::uint16_t> present(std::uint16_t code) {
  if (code == kNone) return std::nullopt;
  return code;
}

std::optional<std::uint16_t> characterKey(char c, KeyModifiers m) {
  for (const CharacterKey& key : kCharacterKeys) {
    if (c != key.plain && c != key.shifted) continue;
    if (m.alt) return present(key.alt);
    if (m.ctrl) return present(key.ctrl);
    const char typed = m.shift || c == key.shifted ? key.shifted : key.plain;
    return static_cast<std::uint16_t>(key.scan << 8 | static_cast<std::uint8_t>(typed));
  }
  return std::nullopt;
}

std::optional<std::uint16_t> namedKey(std::string_view name, KeyModifiers m) {
  for (const NamedKey& key : kNamedKeys) {
    if (!sameIgnoringCase(key.name, name)) continue;
    return present(m.alt ? key.alt : m.ctrl ? key.ctrl : m.shift ? key.shift : key.plain);
  }
  return std::nullopt;
}

std::optional<std::uint16_t> rawCode(std::string_view name) {
  if (name.size() != 6 || !(name.starts_with("0x") || name.starts_with("0X"))) return std::nullopt;
  std::uint16_t value = 0;
  const char* digits = name.data() + 2;
  const auto [end, error] = std::from_chars(digits, digits + 4, value, 16);
  if (error != std::errc{} || end != digits + 4) return std::nullopt;
  return value;
}

// The modifiers in front of a name, and the key's own name after them. A modifier needs a key
// after it: "Ctrl--" is Ctrl with the minus key, "-" alone is minus.
struct SplitName {
  KeyModifiers modifiers;
  std::string_view base;
  std::string_view repeated;  // the first modifier given twice ("Shift-"), or empty
};

SplitName splitModifiers(std::string_view name) {
  SplitName split;
  KeyModifiers& m = split.modifiers;
  for (bool more = true; more;) {
    more = false;
    for (auto [prefix, flag] : {std::pair<std::string_view, bool*>{"Shift-", &m.shift},
                                {"Ctrl-", &m.ctrl},
                                {"Alt-", &m.alt}}) {
      if (name.size() > prefix.size() && startsWithIgnoringCase(name, prefix)) {
        if (*flag && split.repeated.empty()) split.repeated = prefix;
        *flag = more = true;
        name.remove_prefix(prefix.size());
      }
    }
  }
  split.base = name;
  return split;
}

}  // namespace

std::optional<std::uint16_t> keyCodeFor(std::string_view base, KeyModifiers m) {
  if (base.size() == 1) return characterKey(base[0], m);
  if (sameIgnoringCase(base, "Space")) return characterKey(' ', m);
  if (sameIgnoringCase(base, "Comma")) return characterKey(',', m);
  if (sameIgnoringCase(base, "Colon")) return characterKey(':', m);
  if (sameIgnoringCase(base, "Break")) {
    // The BIOS puts 0000h into the buffer for Ctrl-Break; Break without Ctrl is Pause.
    if (m.ctrl && !m.alt) return std::uint16_t{0x0000};
    return std::nullopt;
  }
  return namedKey(base, m);
}

std::optional<std::uint16_t> keypadKeyCode(std::string_view base, KeyModifiers m, bool numLock) {
  // The table's shifted codes are the digits.
  m.shift = numLock != m.shift;
  return keyCodeFor(base, m);
}

std::optional<std::uint16_t> keyCodeForName(std::string_view name) {
  if (const auto raw = rawCode(name)) return raw;
  const SplitName split = splitModifiers(name);
  if (split.base.empty() || !split.repeated.empty()) return std::nullopt;
  return keyCodeFor(split.base, split.modifiers);
}

bool namesAKey(std::string_view name) {
  if (rawCode(name)) return true;
  const std::string_view base = splitModifiers(name).base;
  return !base.empty() && (sameIgnoringCase(base, "Break") || keyCodeFor(base, {}).has_value());
}

std::string_view repeatedModifier(std::string_view name) {
  if (rawCode(name)) return {};
  return splitModifiers(name).repeated;
}

std::string acceptedKeyNames() {
  return "a printable character (?, a, A), Enter, Esc, Backspace, Tab, Space, Comma, Colon, "
         "F1..F12, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Keypad5, Grey-Up "
         "(and the other Grey- cursor keys, Grey-Enter), Ctrl-Break, with Shift-, Ctrl- or Alt- "
         "in front, or a raw BIOS key code 0xSSCC";
}

}  // namespace platform
