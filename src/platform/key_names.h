#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The BIOS key code (scan byte high, character byte low) that a key sends on a US keyboard.
// A name is one printable character ("?", "a", "A"), or a key name (Enter Esc Backspace Tab
// Space Comma Colon F1..F12 Up Down Left Right Home End PgUp PgDn Ins Del Keypad5, the enhanced
// keyboard's separate cursor keys as Grey-Up and so on), with any of the modifiers Shift-,
// Ctrl-, Alt- in front; or Ctrl-Break; or a raw code 0xSSCC. Names are case-sensitive only
// for single characters. nullopt when the name means nothing or the combination sends
// nothing.
std::optional<std::uint16_t> keyCodeForName(std::string_view name);

// The same for a key given as a base name and modifiers.
struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false;
};
std::optional<std::uint16_t> keyCodeFor(std::string_view baseName, KeyModifiers modifiers);

// A short list of what names are accepted, for messages.
std::string acceptedKeyNames();

}  // namespace platform
