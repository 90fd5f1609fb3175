#include "host/run/options_documents.h"

#include <cctype>
#include <stdexcept>
#include <vector>

#include "host/run/options_table.h"

namespace host {
namespace {

// The parts one after the other (GCC 12 sees overlaps that are not there in "a" + std::string).
template <typename... Parts>
std::string cat(const Parts&... parts) {
  std::string text;
  (text.append(std::string_view(parts)), ...);
  return text;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

std::vector<std::string_view> namesOf(const OptionEntry& option) {
  if (option.shortName.empty()) return {option.name};
  return {option.shortName, option.name};
}

// --- plain text: --help and the completions ------------------------------------------------

// The text's words, filled into lines of at most `width` columns; the first line starts after
// `firstIndent` columns already taken, the others after `indent` blanks.
std::string wrap(std::string_view text, std::size_t width, std::size_t firstIndent,
                 std::size_t indent) {
  std::string out;
  std::size_t column = firstIndent;
  bool lineEmpty = true;
  for (std::string_view word : split(text, " ")) {
    if (word.empty()) continue;
    if (!lineEmpty && column + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  return out;
}

// The hosts an option is limited to, as --help says it in front: "Window", "Window and
// terminal"; empty for an option of every host, or one that chooses the host.
std::string hostsLabel(const OptionEntry& option) {
  if (option.choosesHost || option.hosts == kInEveryHost) return "";
  std::vector<std::string_view> names;
  if ((option.hosts & (kInWindow | kInGivenWindow)) != 0) names.push_back("window");
  if ((option.hosts & kInTerminal) != 0) names.push_back("terminal");
  if ((option.hosts & kInHeadless) != 0) names.push_back("headless");
  std::string label = joined(names, ", ", " and ");
  label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

// What an option means in one line, with the hosts it is for and its default.
std::string summaryLine(const OptionEntry& option) {
  std::string line = plainText(option.summary);
  if (const std::string hosts = hostsLabel(option); !hosts.empty()) {
    line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    line = cat(hosts, ": ", line);
  }
  if (!option.defaultValue.empty()) line += cat(" (default ", option.defaultValue, ")");
  return line;
}

// "--keys LIST", "--video vga|ega", "--terminal[=auto|kitty|sixel|symbols]", "-h, --help".
std::string usageOf(const OptionEntry& option) {
  std::string usage = joined(namesOf(option), ", ", ", ");
  const std::string_view value = option.words.empty() ? option.valueName : option.words;
  if (option.value == OptionValue::Required) usage += cat(" ", value);
  if (option.value == OptionValue::Optional) usage += cat("[=", value, "]");
  return usage;
}

// A two-column list: each name at `indent`, its text from `column` on (below it, when the
// name reaches that far).
std::string listItem(std::string_view name, std::string_view text, std::size_t indent,
                     std::size_t column, std::size_t width) {
  std::string item(indent, ' ');
  item += name;
  if (item.size() + 2 > column) {
    item += '\n';
    item.append(column, ' ');
  } else {
    item.append(column - item.size(), ' ');
  }
  return item + wrap(text, width, column, column) + "\n";
}

std::vector<const HostKeyEntry*> keysOf(unsigned host) {
  std::vector<const HostKeyEntry*> keys;
  for (const HostKeyEntry& key : hostKeyTable()) {
    if ((key.hosts & host) != 0) keys.push_back(&key);
  }
  return keys;
}

// "Pause, Ctrl-Up and Ctrl-Down": the keys that also act in the terminal.
std::vector<std::string_view> terminalKeyNames() {
  std::vector<std::string_view> names;
  for (const HostKeyEntry* key : keysOf(kInTerminal)) {
    for (std::string_view name : split(key->keys, ", ")) names.push_back(name);
  }
  return names;
}

// --- roff: the manual page -------------------------------------------------------------------

std::string roffName(std::string_view name) {
  return roffText(name);
}

// The tag of an option's item: its names in bold, a value in italic, words in bold.
std::string roffTag(const OptionEntry& option) {
  std::string tag;
  const auto names = namesOf(option);
  if (names.size() > 1) {
    tag = cat(".BR ", roffName(names[0]), " \", \" ", roffName(names[1]));
  } else if (option.value == OptionValue::None) {
    tag = cat(".B ", roffName(option.name));
  } else if (option.words.empty()) {
    tag = cat(".BI ", roffName(option.name), " \" ", roffText(option.valueName), "\"");
  } else {
    const std::string words = joined(wordsOf(option), " | ", " | ");
    tag = option.value == OptionValue::Optional
              ? cat(".BR ", roffName(option.name), " [ =", words, " ]")
              : cat(".BR ", roffName(option.name), " \" \" ", words);
  }
  return tag + "\n";
}

// Where an option is ignored, as a sentence: "Not in the terminal or with --headless: ...".
std::string hostsSentence(const OptionEntry& option) {
  if (option.choosesHost || option.hosts == kInEveryHost) return "";
  std::vector<std::string_view> absent;
  const std::pair<unsigned, std::string_view> places[] = {
      {kInWindow, "in a window"},
      {kInGivenWindow, "in a window a screen saver gives"},
      {kInTerminal, "in the terminal"},
      {kInHeadless, "with `--headless`"},
  };
  for (const auto& [host, words] : places) {
    if ((option.hosts & host) == 0) absent.push_back(words);
  }
  return cat(" Not ", joined(absent, ", ", " or "), ": there it is ignored, with a warning.");
}

// One sentence a line, as roff wants them: a sentence ends at ". " before a capital or a mark.
std::string roffParagraph(std::string_view marked) {
  std::string text = roffText(marked);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool sentenceEnds =
        text[i] == ' ' && i > 0 && text[i - 1] == '.' && i + 1 < text.size() &&
        (std::isupper(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '\\');
    out += sentenceEnds ? '\n' : text[i];
  }
  // A line that starts with a control character would be taken as a request.
  std::string safe;
  for (std::string_view line : split(out, "\n")) {
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) safe += "\\&";
    safe.append(line).append("\n");
  }
  return safe;
}

std::string manualOptions() {
  std::string roff;
  for (const OptionEntry& option : optionTable()) {
    std::string text(option.summary);
    if (!option.defaultValue.empty()) {
      text += cat(" (default `", option.defaultValue, "`)");
    }
    text += ".";
    if (!option.details.empty()) text += cat(" ", option.details);
    text += hostsSentence(option);
    roff += cat(".TP\n", roffTag(option), roffParagraph(text));
  }
  return roff;
}

std::string manualKeys() {
  std::string roff;
  bool first = true;
  for (const HostKeyEntry* key : keysOf(kInWindow)) {
    const auto names = split(key->keys, ", ");
    roff += first ? ".TP 20\n" : ".TP\n";
    first = false;
    roff += names.size() == 1
                ? cat(".B ", roffName(names[0]), "\n")
                : cat(".BR ", roffName(names[0]), " \", \" ", roffName(names[1]), "\n");
    std::string text(key->action);
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    text += ".";
    if (!key->details.empty()) text += cat(" ", key->details);
    roff += roffParagraph(text);
  }
  std::vector<std::string> marked;
  for (std::string_view name : terminalKeyNames()) marked.push_back(cat("`", name, "`"));
  std::vector<std::string_view> views(marked.begin(), marked.end());
  roff += ".PP\n";
  roff += roffParagraph(
      cat("In the terminal, ", joined(views, ", ", " and "), " act as in the window."));
  return roff;
}

// --- the shells ------------------------------------------------------------------------------

// A text inside a shell's single quotes: ' ends them, so it is written as '\''.
std::string singleQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// "--trace|--screenshot|--record": the names of the options wanted, as a case's pattern.
std::string namesWith(bool (*wanted)(const OptionEntry&)) {
  std::vector<std::string_view> names;
  for (const OptionEntry& option : optionTable()) {
    if (!wanted(option)) continue;
    for (std::string_view name : namesOf(option)) names.push_back(name);
  }
  return joined(names, "|", "|");
}

// A branch of bash's case after an option: what to offer, then no more; none without a pattern.
std::string bashBranch(std::string_view pattern, std::string_view offer) {
  if (pattern.empty()) return "";
  return cat("        ", pattern, ")\n            ", offer,
             "\n            return\n            ;;\n");
}

std::string bashWords(const OptionEntry& option) {
  return cat("COMPREPLY=($(compgen -W ", singleQuoted(joined(wordsOf(option), " ", " ")),
             " -- \"$cur\"))");
}

// A value that may only follow "=": its words once the = is there, else the options.
std::string bashBranchAfterEquals(const OptionEntry& option) {
  return cat("        ", option.name,
             ")\n            if [[ $split == true ]]; then\n                ", bashWords(option),
             "\n                return\n            fi\n            ;;\n");
}

}  // namespace

std::string plainText(std::string_view marked) {
  std::string plain;
  for (char c : marked) {
    if (c != '`' && c != '*') plain += c;
  }
  return plain;
}

std::string roffText(std::string_view marked) {
  std::string roff;
  bool bold = false, italic = false;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    const char c = marked[i];
    const std::string_view rest = marked.substr(i);
    // A word that is marked is a name or a value: never broken across lines.
    const bool wordStarts = (bold || italic) && i > 0 &&
                            (marked[i - 1] == ' ' || marked[i - 1] == '`' || marked[i - 1] == '*');
    if (c == '`') {
      roff += (bold = !bold) ? "\\fB" : "\\fR";
      continue;
    }
    if (c == '*') {
      roff += (italic = !italic) ? "\\fI" : "\\fR";
      continue;
    }
    if (wordStarts && c != ' ') roff += "\\%";
    if (c == '-') {
      roff += "\\-";
    } else if (c == '\\') {
      roff += "\\e";
    } else if (static_cast<unsigned char>(c) < 0x80) {
      roff += c;
    } else {
      // The few characters beyond ASCII that the texts use, by their roff names; any other
      // would depend on the reader's locale.
      static const std::pair<std::string_view, std::string_view> named[] = {
          {"×", "\\(mu"}, {"“", "\\(lq"}, {"”", "\\(rq"}, {"–", "\\(en"}, {"’", "\\(aq"}};
      bool found = false;
      for (const auto& [character, name] : named) {
        if (rest.starts_with(character)) {
          roff += name;
          i += character.size() - 1;
          found = true;
          break;
        }
      }
      if (!found) throw std::invalid_argument(cat("no roff name for a character in: ", marked));
    }
  }
  return roff;
}

std::string helpText(std::size_t width) {
  constexpr std::size_t kColumn = 28, kKeyColumn = 23;
  std::string text;
  const auto paragraph = [&](std::string_view words) {
    text += wrap(words, width, 0, 0);
    text += '\n';
  };
  paragraph("Usage: smear [OPTION]...");
  paragraph(programSummary());
  text += "\nOptions:\n";
  for (const OptionEntry& option : optionTable()) {
    text += listItem(usageOf(option), summaryLine(option), 2, kColumn, width);
  }
  text += '\n';
  paragraph(keysNote());
  text += "\nWindow keys (the program never sees them):\n";
  for (const HostKeyEntry* key : keysOf(kInWindow)) {
    text += listItem(key->keys, plainText(key->action), 2, kKeyColumn, width);
  }
  paragraph(windowTitleNote());
  std::string terminalKeys = "In the terminal (--terminal), ";
  terminalKeys += joined(terminalKeyNames(), ", ", " and ");
  terminalKeys += " act as in the window.";
  paragraph(terminalKeys);
  for (std::string_view note : closingNotes()) {
    text += '\n';
    paragraph(note);
  }
  return text;
}

std::optional<std::string> manualPage(std::string_view page, std::string_view version) {
  const std::string_view versionMark = "@PROJECT_VERSION@";
  std::string out;
  bool options = false, keys = false;
  for (std::string_view line : split(page, "\n")) {
    if (line == "@OPTIONS@") {
      out += manualOptions();
      options = true;
      continue;
    }
    if (line == "@KEYS@") {
      out += manualKeys();
      keys = true;
      continue;
    }
    for (auto at = line.find(versionMark); at != std::string_view::npos;
         at = line.find(versionMark)) {
      out.append(line.substr(0, at)).append(version);
      line.remove_prefix(at + versionMark.size());
    }
    out.append(line).append("\n");
  }
  if (!options || !keys) return std::nullopt;
  // The page's own last line ends in a newline, which split leaves as an empty last line.
  if (out.ends_with("\n\n")) out.pop_back();
  return out;
}

std::string bashCompletion() {
  std::string cases;
  for (const OptionEntry& option : optionTable()) {
    if (option.words.empty()) continue;
    cases += option.value == OptionValue::Optional ? bashBranchAfterEquals(option)
                                                   : bashBranch(option.name, bashWords(option));
  }
  cases += bashBranch(namesWith([](const OptionEntry& o) { return o.takesFile(); }), "_filedir");
  cases +=
      bashBranch(namesWith([](const OptionEntry& o) {
                   return o.value == OptionValue::Required && o.words.empty() && !o.takesFile();
                 }),
                 ":  # a number, a key script or an id: nothing to offer");
  std::vector<std::string> names;
  for (const OptionEntry& option : optionTable()) {
    for (std::string_view name : namesOf(option)) names.emplace_back(name);
    if (option.value == OptionValue::Optional) names.push_back(cat(option.name, "="));
  }
  const std::vector<std::string_view> nameViews(names.begin(), names.end());
  return cat(
      "# smear(6)'s options for bash, written from its options table when it was built.\n"
      "_smear()\n"
      "{\n"
      "    local cur prev words cword split\n"
      "    _init_completion -s || return\n"
      "\n"
      "    case $prev in\n",
      cases,
      "    esac\n"
      "\n"
      "    COMPREPLY=($(compgen -W ",
      singleQuoted(joined(nameViews, " ", " ")),
      " -- \"$cur\"))\n"
      "    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
      "} &&\n"
      "    complete -F _smear smear\n");
}

std::string zshCompletion() {
  // A bracket, backslash or colon would end _arguments' explanation early.
  const auto explanation = [](const OptionEntry& option) {
    std::string text;
    for (char c : summaryLine(option)) {
      if (c == '[' || c == ']' || c == '\\' || c == ':') text += '\\';
      text += c;
    }
    return cat("[", text, "]");
  };
  std::string script =
      "#compdef smear\n"
      "# smear(6)'s options for zsh, written from its options table when it was built.\n"
      "_arguments -S \\\n";
  for (const OptionEntry& option : optionTable()) {
    // --help and --version end the program: nothing goes with them.
    const bool alone = option.name == "--help" || option.name == "--version";
    for (std::string_view name : namesOf(option)) {
      std::string argument = std::string(alone ? "(- *)" : "") + std::string(name);
      const std::string words = joined(wordsOf(option), " ", " ");
      const std::string message(option.words.empty() ? option.valueName : option.words);
      switch (option.value) {
        case OptionValue::None:
          argument += explanation(option);
          break;
        case OptionValue::Required:
          argument += cat("=", explanation(option), ":", message, ":",
                          option.takesFile()      ? "_files"
                          : !option.words.empty() ? cat("(", words, ")")
                                                  : " ");
          break;
        case OptionValue::Optional:
          argument += cat("=-", explanation(option), "::", message, ":(", words, ")");
          break;
      }
      script += cat("  ", singleQuoted(argument), " \\\n");
    }
  }
  script.resize(script.size() - 3);
  return script + "\n";
}

std::string fishCompletion() {
  const auto quoted = [](std::string_view text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out + "'";
  };
  std::string script =
      "# smear(6)'s options for fish, written from its options table when it was built.\n"
      "# The program takes no file but an option's.\n"
      "complete -c smear -f\n";
  for (const OptionEntry& option : optionTable()) {
    std::string line = "complete -c smear";
    if (!option.shortName.empty()) line += cat(" -s ", option.shortName.substr(1));
    line += cat(" -l ", option.name.substr(2));
    // -x: a value that must follow and is no file; -r -F: a file; neither: a value only
    // after "=".
    if (option.value == OptionValue::Required) line += option.takesFile() ? " -r -F" : " -x";
    if (!option.words.empty()) line += cat(" -a ", quoted(joined(wordsOf(option), " ", " ")));
    line += cat(" -d ", quoted(summaryLine(option)));
    script += line + "\n";
  }
  return script;
}

}  // namespace host
