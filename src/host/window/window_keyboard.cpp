#include "host/window/window_keyboard.h"

#include <cctype>
#include <string>
#include <string_view>

#include "host/shared/character_keys.h"
#include "platform/key_names.h"

namespace host {
namespace {

using platform::keyCodeFor;
using platform::KeyModifiers;

// Keys that are not characters, by position.
std::string_view namedKey(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return "Enter";
    case SDL_SCANCODE_ESCAPE:
      return "Esc";
    case SDL_SCANCODE_BACKSPACE:
      return "Backspace";
    case SDL_SCANCODE_TAB:
      return "Tab";
    case SDL_SCANCODE_F1:
      return "F1";
    case SDL_SCANCODE_F2:
      return "F2";
    case SDL_SCANCODE_F3:
      return "F3";
    case SDL_SCANCODE_F4:
      return "F4";
    case SDL_SCANCODE_F5:
      return "F5";
    case SDL_SCANCODE_F6:
      return "F6";
    case SDL_SCANCODE_F7:
      return "F7";
    case SDL_SCANCODE_F8:
      return "F8";
    case SDL_SCANCODE_F9:
      return "F9";
    case SDL_SCANCODE_F10:
      return "F10";
    case SDL_SCANCODE_F11:
      return "F11";
    case SDL_SCANCODE_F12:
      return "F12";
    // The enhanced keyboard's separate cursor keys.
    case SDL_SCANCODE_UP:
      return "Grey-Up";
    case SDL_SCANCODE_DOWN:
      return "Grey-Down";
    case SDL_SCANCODE_LEFT:
      return "Grey-Left";
    case SDL_SCANCODE_RIGHT:
      return "Grey-Right";
    case SDL_SCANCODE_HOME:
      return "Grey-Home";
    case SDL_SCANCODE_END:
      return "Grey-End";
    case SDL_SCANCODE_PAGEUP:
      return "Grey-PgUp";
    case SDL_SCANCODE_PAGEDOWN:
      return "Grey-PgDn";
    case SDL_SCANCODE_INSERT:
      return "Grey-Ins";
    case SDL_SCANCODE_DELETE:
      return "Grey-Del";
    default:
      return {};
  }
}

// The keypad's keys with NumLock off.
std::string_view keypadKey(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_KP_1:
      return "End";
    case SDL_SCANCODE_KP_2:
      return "Down";
    case SDL_SCANCODE_KP_3:
      return "PgDn";
    case SDL_SCANCODE_KP_4:
      return "Left";
    case SDL_SCANCODE_KP_5:
      return "Keypad5";
    case SDL_SCANCODE_KP_6:
      return "Right";
    case SDL_SCANCODE_KP_7:
      return "Home";
    case SDL_SCANCODE_KP_8:
      return "Up";
    case SDL_SCANCODE_KP_9:
      return "PgUp";
    case SDL_SCANCODE_KP_0:
      return "Ins";
    case SDL_SCANCODE_KP_PERIOD:
      return "Del";
    default:
      return {};
  }
}

// The character a key carries on the US layout, for Ctrl and Alt combinations on layouts
// whose keys carry no Latin letters.
char usCharacter(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
    return static_cast<char>('a' + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return static_cast<char>('1' + (s - SDL_SCANCODE_1));
  switch (s) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_MINUS:
      return '-';
    case SDL_SCANCODE_EQUALS:
      return '=';
    case SDL_SCANCODE_LEFTBRACKET:
      return '[';
    case SDL_SCANCODE_RIGHTBRACKET:
      return ']';
    case SDL_SCANCODE_BACKSLASH:
      return '\\';
    case SDL_SCANCODE_SEMICOLON:
      return ';';
    case SDL_SCANCODE_APOSTROPHE:
      return '\'';
    case SDL_SCANCODE_GRAVE:
      return '`';
    case SDL_SCANCODE_COMMA:
      return ',';
    case SDL_SCANCODE_PERIOD:
      return '.';
    case SDL_SCANCODE_SLASH:
      return '/';
    case SDL_SCANCODE_SPACE:
      return ' ';
    default:
      return 0;
  }
}

// The key's own character: the layout's letter where it has one, else the US one.
char baseCharacter(const SDL_Keysym& key) {
  if (key.sym >= 'a' && key.sym <= 'z') return static_cast<char>(key.sym);
  return usCharacter(key.scancode);
}

}  // namespace

bool isModifierKey(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

KeyPress KeyTranslator::keyDown(const SDL_KeyboardEvent& event) {
  const SDL_Keysym& key = event.keysym;
  const SDL_Scancode s = key.scancode;
  KeyModifiers m;
  m.shift = (key.mod & KMOD_SHIFT) != 0;
  m.ctrl = (key.mod & KMOD_CTRL) != 0;
  m.alt = (key.mod & KMOD_ALT) != 0;
  const bool first = event.repeat == 0;
  waiting_.reset();
  dropText_ = true;
  KeyPress press;

  if (isModifierKey(s)) {
    dropText_ = false;
    return press;
  }
  if (s == SDL_SCANCODE_PAUSE) {
    if (m.ctrl) {
      press.code = keyCodeFor("Break", KeyModifiers{false, true, false});
    } else if (first) {
      press.command = HostCommand::Pause;
    }
    return press;
  }
  if (s == SDL_SCANCODE_PRINTSCREEN) {
    if (m.ctrl && !m.alt) {
      press.code = 0x7200;  // Ctrl-PrtSc, which the program does see
    } else if (!m.alt && first) {
      press.command = HostCommand::Screenshot;
    }
    return press;
  }
  const bool numLock = (key.mod & KMOD_NUM) != 0;
  // Ctrl-Ins, the second screenshot key, for desktops that take PrtSc for themselves. The
  // program drops it (its scan code, 92h, is past the last one it reports).
  const bool insert = s == SDL_SCANCODE_INSERT || (s == SDL_SCANCODE_KP_0 && !numLock);
  if (insert && m.ctrl && !m.alt && !m.shift) {
    if (first) press.command = HostCommand::Screenshot;
    return press;
  }
  // Ctrl-Del, beside it, starts and stops a recording; the program drops it too (93h).
  const bool del = s == SDL_SCANCODE_DELETE || (s == SDL_SCANCODE_KP_PERIOD && !numLock);
  if (del && m.ctrl && !m.alt && !m.shift) {
    if (first) press.command = HostCommand::Record;
    return press;
  }
  std::string_view name = namedKey(s);
  std::string_view keypad = keypadKey(s);
  const bool cursorUpOrDown = s == SDL_SCANCODE_UP || s == SDL_SCANCODE_DOWN ||
                              ((s == SDL_SCANCODE_KP_8 || s == SDL_SCANCODE_KP_2) && !numLock);
  if (m.ctrl && !m.alt && cursorUpOrDown) {
    if (first)
      press.command = s == SDL_SCANCODE_UP || s == SDL_SCANCODE_KP_8 ? HostCommand::Faster
                                                                     : HostCommand::Slower;
    return press;
  }
  if (m.alt && name == "Enter") {
    if (first) press.command = HostCommand::ToggleFullscreen;
    return press;
  }
  if (!name.empty()) {
    press.code = keyCodeFor(name, m);
    return press;
  }
  if (!keypad.empty()) {
    press.code = platform::keypadKeyCode(keypad, m, numLock);
    return press;
  }
  const char base = baseCharacter(key);
  if (base == 0) {
    dropText_ = false;  // a key we do not know: whatever text the layout makes of it counts
    return press;
  }
  if (m.alt) {
    // Alt with a character key: the Alt code, unless the layout makes another character of it
    // (AltGr), which the text that follows tells.
    waiting_ = keyCodeFor(std::string(1, base), m);
    waitingCharacter_ = base;
    dropText_ = false;
    return press;
  }
  if (m.ctrl) {
    press.code = keyCodeFor(std::string(1, base), m);
    return press;
  }
  dropText_ = false;  // an ordinary character: the text decides
  return press;
}

std::vector<std::uint16_t> KeyTranslator::textInput(const char* utf8) {
  std::vector<std::uint16_t> codes;
  if (dropText_) return codes;
  std::string_view text(utf8);
  if (waiting_) {
    std::string_view peek = text;
    const char32_t c = text.empty() ? 0 : nextCodePoint(peek);
    const bool sameCharacter = c < 0x80 && std::tolower(static_cast<int>(c)) ==
                                               static_cast<unsigned char>(waitingCharacter_);
    if (sameCharacter) {
      codes.push_back(*waiting_);
      waiting_.reset();
      dropText_ = true;
      return codes;
    }
    waiting_.reset();
  }
  while (!text.empty()) {
    const char32_t c = nextCodePoint(text);
    if (const auto code = keyCodeForCharacter(c)) codes.push_back(*code);
  }
  return codes;
}

std::optional<std::uint16_t> KeyTranslator::takeWaiting() {
  auto code = waiting_;
  waiting_.reset();
  if (code) dropText_ = true;
  return code;
}

void KeyTranslator::swallowLastKey() {
  waiting_.reset();
  dropText_ = true;
}

}  // namespace host
