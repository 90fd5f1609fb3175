#include "host/web/web_keyboard.h"

#include <array>
#include <utility>

#include "host/shared/character_keys.h"
#include "platform/key_names.h"

namespace host::web {
namespace {

using platform::keyCodeFor;
using platform::KeyModifiers;
using Names = std::pair<std::string_view, std::string_view>;

// Keys that are not characters, by position: the enhanced keyboard's separate cursor keys for
// the browser's cursor keys.
constexpr std::array<Names, 27> kNamedKeys = {{
    {"Enter", "Enter"},
    {"NumpadEnter", "Enter"},
    {"Escape", "Esc"},
    {"Backspace", "Backspace"},
    {"Tab", "Tab"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F11", "F11"},
    {"F12", "F12"},
    {"ArrowUp", "Grey-Up"},
    {"ArrowDown", "Grey-Down"},
    {"ArrowLeft", "Grey-Left"},
    {"ArrowRight", "Grey-Right"},
    {"Home", "Grey-Home"},
    {"End", "Grey-End"},
    {"PageUp", "Grey-PgUp"},
    {"PageDown", "Grey-PgDn"},
    {"Insert", "Grey-Ins"},
    {"Delete", "Grey-Del"},
}};

// The keypad's keys with NumLock off.
constexpr std::array<Names, 11> kKeypadKeys = {{
    {"Numpad1", "End"},
    {"Numpad2", "Down"},
    {"Numpad3", "PgDn"},
    {"Numpad4", "Left"},
    {"Numpad5", "Keypad5"},
    {"Numpad6", "Right"},
    {"Numpad7", "Home"},
    {"Numpad8", "Up"},
    {"Numpad9", "PgUp"},
    {"Numpad0", "Ins"},
    {"NumpadDecimal", "Del"},
}};

// The character a key carries on the US layout, for Ctrl and Alt combinations on layouts whose
// keys carry no Latin letters.
constexpr std::array<std::pair<std::string_view, char>, 12> kUsPunctuation = {{
    {"Minus", '-'},
    {"Equal", '='},
    {"BracketLeft", '['},
    {"BracketRight", ']'},
    {"Backslash", '\\'},
    {"Semicolon", ';'},
    {"Quote", '\''},
    {"Backquote", '`'},
    {"Comma", ','},
    {"Period", '.'},
    {"Slash", '/'},
    {"Space", ' '},
}};

template <std::size_t N>
std::string_view lookUp(const std::array<Names, N>& table, std::string_view code) {
  for (const auto& [from, to] : table) {
    if (from == code) return to;
  }
  return {};
}

char usCharacter(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<char>(code[3] - 'A' + 'a');
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return code[5];
  for (const auto& [name, character] : kUsPunctuation) {
    if (name == code) return character;
  }
  return 0;
}

// The one character the layout made of a key, or 0 (a name such as "Dead" or "Unidentified",
// or nothing).
char32_t layoutCharacter(std::string_view key) {
  if (key.empty()) return 0;
  std::string_view rest = key;
  const char32_t c = nextCodePoint(rest);
  return rest.empty() ? c : 0;
}

// The key's own character: the layout's letter where it has one, else the US one.
char baseCharacter(const BrowserKey& key) {
  const char32_t c = layoutCharacter(key.key);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return usCharacter(key.code);
}

}  // namespace

bool isModifierKey(std::string_view code) {
  constexpr std::array<std::string_view, 13> kModifiers = {
      "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",  "MetaLeft",
      "MetaRight", "OSLeft",     "OSRight",     "CapsLock",     "NumLock", "ScrollLock"};
  for (std::string_view modifier : kModifiers) {
    if (modifier == code) return true;
  }
  return false;
}

PageKeyPress translateBrowserKey(const BrowserKey& key) {
  const std::string_view code = key.code;
  // AltGr makes characters: it is no Alt, and on some systems the browser reports it as Ctrl
  // and Alt together.
  KeyModifiers m;
  m.shift = key.shift;
  m.ctrl = key.ctrl && !key.altGraph;
  m.alt = key.alt && !key.altGraph;
  const bool first = !key.repeat;
  PageKeyPress press;

  if (isModifierKey(code) || key.key == "AltGraph") return press;
  if (code == "Pause") {
    if (m.ctrl) {
      press.code = keyCodeFor("Break", KeyModifiers{false, true, false});
    } else if (first) {
      press.command = PageCommand::Pause;
    }
    return press;
  }
  if (code == "PrintScreen") {
    if (m.ctrl && !m.alt) {
      press.code = 0x7200;  // Ctrl-PrtSc, which the program does see
    } else if (!m.alt && first) {
      press.command = PageCommand::Screenshot;
    }
    return press;
  }
  // Ctrl-Ins, the second screenshot key, for systems that take PrtSc for themselves. The
  // program drops it (its scan code, 92h, is past the last one it reports).
  const bool insert = code == "Insert" || (code == "Numpad0" && !key.numLock);
  if (insert && m.ctrl && !m.alt && !m.shift) {
    if (first) press.command = PageCommand::Screenshot;
    return press;
  }
  const std::string_view name = lookUp(kNamedKeys, code);
  const std::string_view keypad = lookUp(kKeypadKeys, code);
  const bool cursorUpOrDown = code == "ArrowUp" || code == "ArrowDown" ||
                              ((code == "Numpad8" || code == "Numpad2") && !key.numLock);
  if (m.ctrl && !m.alt && cursorUpOrDown) {
    if (first) {
      press.command =
          code == "ArrowUp" || code == "Numpad8" ? PageCommand::Faster : PageCommand::Slower;
    }
    return press;
  }
  if (m.alt && name == "Enter") {
    if (first) press.command = PageCommand::ToggleFullscreen;
    return press;
  }
  if (!name.empty()) {
    press.code = keyCodeFor(name, m);
    return press;
  }
  if (!keypad.empty()) {
    press.code = platform::keypadKeyCode(keypad, m, key.numLock);
    return press;
  }
  const char32_t character = layoutCharacter(key.key);
  const char base = baseCharacter(key);
  if ((m.alt || m.ctrl) && base != 0) {
    press.code = keyCodeFor(std::string(1, base), m);
    return press;
  }
  // An ordinary character, or one made with AltGr: what the layout made decides.
  if (character != 0) press.code = keyCodeForCharacter(character);
  return press;
}

}  // namespace host::web
