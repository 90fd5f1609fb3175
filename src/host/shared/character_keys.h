#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// The key code that types a character the user's keyboard layout made: printable ASCII as the
// US keyboard's key for it, the PC character set's upper half (accented letters, line drawing,
// Greek) as the character alone, with no key of its own. nullopt for anything else.
std::optional<std::uint16_t> keyCodeForCharacter(char32_t c);

// How many bytes a UTF-8 sequence with this first byte takes (0: not a first byte).
int utf8SequenceLength(unsigned char lead);

// The next code point of UTF-8 text, taken off its front; a malformed byte is skipped on its
// own and gives 0.
char32_t nextCodePoint(std::string_view& text);

}  // namespace host
