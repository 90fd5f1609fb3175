#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The BIOS key code (scan byte high, character byte low) that a key sends on a US keyboard, as
// the keyboard BIOS's extended read gives it.
//
// A name is one printable character ("?", "a", "A"; an upper-case letter or a shifted symbol
// implies Shift), or a key name: Enter Esc Backspace Tab Space Comma Colon F1..F12; the
// keypad's keys with NumLock off, Up Down Left Right Home End PgUp PgDn Ins Del Keypad5; the
// enhanced keyboard's separate cursor keys Grey-Up Grey-Down Grey-Left Grey-Right Grey-Home
// Grey-End Grey-PgUp Grey-PgDn Grey-Ins Grey-Del, which send E0h as their character byte, and
// Grey-Enter. Any of the modifiers Shift-, Ctrl-, Alt- may stand in front, each once (Alt wins
// over Ctrl, Ctrl over Shift, as in the BIOS). Ctrl-Break is the buffer's 0000h entry. "0xSSCC"
// is a raw code. Key names and modifiers are case-insensitive; single characters are not.
//
// nullopt when the name means nothing or the combination sends no key code: Ctrl with most
// digits and punctuation, and Alt with the keypad's keys, which a PC takes as digits of a
// character code typed with Alt held.
std::optional<std::uint16_t> keyCodeForName(std::string_view name);

// Whether the name, with its modifiers taken off, names a key (so that a combination for which
// keyCodeForName has no code can be told from a misspelt name).
bool namesAKey(std::string_view name);

// The modifier ("Shift-", "Ctrl-" or "Alt-") that the name gives more than once, for which
// keyCodeForName has no code; empty when it gives each at most once.
std::string_view repeatedModifier(std::string_view name);

// The same for a key given as a base name (no modifiers in it) and modifiers.
struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false;
};
std::optional<std::uint16_t> keyCodeFor(std::string_view baseName, KeyModifiers modifiers);

// A keypad key by its base name (the table's unshifted name), as NumLock leaves it: NumLock
// turns the keypad to digits and Shift turns it back, as on a PC.
std::optional<std::uint16_t> keypadKeyCode(std::string_view baseName, KeyModifiers modifiers,
                                           bool numLock);

// A short list of what names are accepted, for messages.
std::string acceptedKeyNames();

}  // namespace platform
