/*
 * Parses a key script into a list sorted by poll, and feeds that list to the keyboard BIOS. Keys
 * go in either when their poll comes or early, when the program waits; both ways advance the same
 * position, so no entry is typed twice. A separate search over the list finds the poll at which
 * the frame loop will end.
 */
#include "host/shared/key_script.h"

#include <algorithm>
#include <charconv>

#include "keyboard/keyboard_input.h"
#include "platform/key_names.h"
#include "platform/keyboard_bios.h"

namespace host {

std::variant<std::vector<ScriptedKey>, std::string> parseKeyScript(std::string_view text) {
  std::vector<ScriptedKey> keys;
  const auto bad = [](std::string_view entry, std::string_view why) {
    return std::string("bad key script entry '") + std::string(entry) + "': " + std::string(why) +
           ". Entries are N:KEY separated by commas, N >= 1 the poll before which KEY is "
           "typed; KEY is " +
           platform::acceptedKeyNames() + ".";
  };
  if (text.empty()) return bad(text, "the script is empty");
  std::size_t start = 0;
  // The bound includes text.size() so that a trailing comma is caught: in "5:A," the start becomes
  // 4, the size, and the empty entry there is refused for want of a colon.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string_view entry = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) return bad(entry, "no ':' between N and KEY");
    const std::string_view number = entry.substr(0, colon);
    const std::string_view name = entry.substr(colon + 1);
    std::uint64_t poll = 0;
    // Conversion stops at the first character that is not a digit, so the end must be checked as
    // well: "12x" parses as 12 but stops before the x and is refused.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), poll);
    if (number.empty() || error != std::errc{} || end != number.data() + number.size() ||
        poll == 0) {
      return bad(entry, "N must be a whole number from 1 on");
    }
    if (name.empty()) return bad(entry, "the key is missing");
    const auto code = platform::keyCodeForName(name);
    if (!code) {
      // The entry, quoted in front, names the key already.
      if (const auto twice = platform::repeatedModifier(name); !twice.empty()) {
        return bad(entry, std::string(twice) + " is given twice");
      }
      return bad(entry, platform::namesAKey(name) ? "the key sends no key code on a PC keyboard"
                                                  : "unknown key");
    }
    keys.push_back(ScriptedKey{poll, *code});
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The sort is stable, so keys for the same poll keep their written order: polls 5, 2, 5 come out
  // as the second entry, the first, the third.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.poll < b.poll; });
  return keys;
}

void KeyScript::deliverDue(std::uint64_t poll) {
  // Relies on the list being sorted: the first key not yet due ends the loop.
  while (next_ < keys_.size() && keys_[next_].poll <= poll) {
    platform::keyboardBios::typeKey(keys_[next_].code);
    ++next_;
  }
}

bool KeyScript::deliverNext() {
  if (next_ == keys_.size()) return false;
  platform::keyboardBios::typeKey(keys_[next_].code);
  ++next_;
  return true;
}

std::uint64_t pollThatEndsTheLoop(const std::vector<ScriptedKey>& keys, bool enhancedKeyboard) {
  for (const ScriptedKey& key : keys) {
    // The first match is the earliest only because the keys are in poll order.
    switch (keyboard::classifyKey(key.code, enhancedKeyboard)) {
      case keyboard::KeyClass::Ordinary:
        return key.poll;
      case keyboard::KeyClass::Extended:
        if (enhancedKeyboard && keyboard::recognisedScanCode(platform::scanOf(key.code))) {
          return key.poll;
        }
        break;
      case keyboard::KeyClass::CtrlBreak:
        break;
    }
  }
  return 0;
}

}  // namespace host
