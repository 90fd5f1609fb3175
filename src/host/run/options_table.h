#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/options.h"
#include "host/shared/option_numbers.h"

namespace host {

// The hosts that an option acts in, or a key is read in.
enum HostSet : unsigned {
  kInWindow = 1,       // the program's own window
  kInGivenWindow = 2,  // a window a screen saver gives (--window-id, --root)
  kInTerminal = 4,
  kInHeadless = 8,
  kInEveryHost = 15,
};

// What follows an option's name.
enum class OptionValue {
  None,      // a flag
  Required,  // --name VALUE or --name=VALUE
  Optional,  // --name alone, or --name=VALUE
};

// One option of the command line, as the parser, --help, the manual page and the shell
// completions all see it. Texts may mark `literal words` (bold in the manual page) and
// *values* (italic); --help and the completions show them plain.
struct OptionEntry {
  std::string_view name{};       // "--keys"
  std::string_view shortName{};  // "-h", or empty
  std::string_view valueName{};  // "N", "FILE": what the value is ("mode" of words)
  std::string_view words{};      // "vga|ega": the only values accepted
  OptionValue value = OptionValue::None;
  std::string Options::*file = nullptr;  // the file the value names, which the program writes
  unsigned hosts = kInEveryHost;
  bool choosesHost = false;    // picks the host itself, rather than acting in some
  std::string_view summary{};  // what it means, in one line
  std::string_view details{};  // what the manual page says after the summary
  std::string_view defaultValue{};
  const NumberRange* range = nullptr;  // a number's accepted values
  // Puts the value given (a flag's when it is set) into the options; empty, or what is wrong.
  // Read in the table's order once the command line is parsed. Null: the parser's own (a
  // file's name goes into `file`).
  std::string (*read)(const std::string& value, Options& options) = nullptr;

  bool takesFile() const { return file != nullptr; }
};

// A key that the host acts on and the program never sees.
struct HostKeyEntry {
  std::string_view keys{};     // "PrtSc, Ctrl-Ins": the keys that do it
  std::string_view action{};   // what it does, in one line
  std::string_view details{};  // what the manual page says after it
  unsigned hosts = kInWindow;  // kInWindow, kInTerminal
};

// Every option, in the order --help and the manual page give them.
std::span<const OptionEntry> optionTable();

// An option's words, "vga|ega" as {"vga", "ega"}; none when it takes any value.
std::vector<std::string_view> wordsOf(const OptionEntry& option);
// "a, b or c": the parts one after the other, `between` each two and `last` before the last.
std::string joined(const std::vector<std::string_view>& parts, std::string_view between,
                   std::string_view last);

std::span<const HostKeyEntry> hostKeyTable();

// An X window's id as xwininfo and screen savers write it: decimal, or hexadecimal after 0x.
std::optional<std::uint32_t> parseWindowId(const std::string& text);

// What --help says of the program before its options, and the paragraphs after them: where
// keys come from (before the window's keys), and the rest (after the keys).
std::string_view programSummary();
std::string_view keysNote();
std::string_view windowTitleNote();
std::span<const std::string_view> closingNotes();

}  // namespace host
