#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

// One entry of a key script: KEY goes into the keyboard buffer just before the N-th poll.
struct ScriptedKey {
  std::uint64_t poll;
  std::uint16_t code;
};

// Parse "N:KEY,N:KEY,...". Gives the keys in the order they arrive, or a message naming the
// first bad entry and what is accepted.
std::variant<std::vector<ScriptedKey>, std::string> parseKeyScript(std::string_view text);

// The poll just before which the frame loop gets a key it ends on: that of the script's first
// key that its poll reports (an ordinary key, or, with the enhanced keyboard, an extended key
// the loop knows); 0 when there is none. Keys the loop drops do not count, nor do the extended
// keys of a basic keyboard, whose BIOS changes some of them.
std::uint64_t pollThatEndsTheLoop(const std::vector<ScriptedKey>& keys, bool enhancedKeyboard);

// The keys of a script as they are handed to the keyboard.
class KeyScript {
 public:
  KeyScript() = default;
  explicit KeyScript(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {}

  // The poll with this number (from 1) is about to happen: type every key due by then.
  void deliverDue(std::uint64_t poll);
  // The program waits and the buffer is empty: the next key arrives at once. False when none
  // is left.
  bool deliverNext();
  bool exhausted() const { return next_ == keys_.size(); }

 private:
  std::vector<ScriptedKey> keys_;
  std::size_t next_ = 0;
};

}  // namespace host
