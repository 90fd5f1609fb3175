// The options table against every text that tells of it: --help printed from it, the manual
// page written from it, and README.md, which a person writes and this test holds to it.
#include "host/run/options_documents.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/options_table.h"
#include "run_binary.h"

namespace {

using testing_support::readFile;
using testing_support::runSmear;

const std::string kManualPage = SMEAR_BUILD_DIR "/data/smear.6";

// A newline at the end of the text adds no empty line, and empty blank lines in between are kept,
// which the search for a paragraph's end relies on.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The lines of a Markdown section ("### Keys"), up to the next heading of its level or above.
std::vector<std::string> readmeSection(const std::string& heading) {
  std::vector<std::string> section;
  bool in = false;
  for (const std::string& line : linesOf(readFile(SMEAR_SOURCE_DIR "/README.md"))) {
    if (line.rfind("#", 0) == 0) {
      // The position of the first space is the number of # signs: 3 for "### Keys". A "## Build"
      // has 2 and ends the section.
      if (in && line.find(' ') <= heading.find(' ')) break;
      in = line == heading;
      continue;
    }
    if (in) section.push_back(line);
  }
  // A heading that is not found gives no lines, so the callers have to notice an empty result
  // themselves.
  return section;
}

// The first cell of each row of the section's tables ("| `--keys LIST` | ..."), whose "\|"
// is a bar inside the cell.
std::vector<std::string> firstCells(const std::vector<std::string>& section) {
  std::vector<std::string> cells;
  for (const std::string& line : section) {
    // The header row passes this test as well, and its cell is returned with the others; the
    // callers pick out what looks like an option, a key or a number.
    if (line.rfind("| ", 0) != 0 || line.rfind("|---", 0) == 0) continue;
    // The search starts behind the row's opening bar. A bar that follows a backslash is stepped
    // over, so "a \| b" stays one cell.
    std::size_t end = 1;
    while ((end = line.find('|', end)) != std::string::npos && line[end - 1] == '\\') ++end;
    // Leaves out the "| " in front and the space before the closing bar: in "| a | b |" the bar is
    // at 4, and 4 - 3 = 1 character is taken from position 2.
    cells.push_back(line.substr(2, end == std::string::npos ? end : end - 3));
  }
  return cells;
}

// The options a text names as "--name" or "-h", wherever they stand in it.
std::set<std::string> optionNamesIn(const std::string& text) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A dash after a letter, a digit or another dash does not start a name, so "Alt-X" yields
    // none.
    if (text[i] != '-' ||
        (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '-'))) {
      continue;
    }
    std::size_t end = i;
    while (end < text.size() &&
           (std::islower(static_cast<unsigned char>(text[end])) ||
            std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
      ++end;
    }
    const std::string name = text.substr(i, end - i);
    // Dashes alone, as in a table's rule or a dash between words, are no option.
    if (name.find_first_not_of('-') != std::string::npos) names.insert(name);
    // The loop's own step then passes over the character at `end`. It is not a dash, or the name
    // would have gone on, so no option is missed.
    i = end;
  }
  return names;
}

std::set<std::string> tableOptionNames() {
  std::set<std::string> names;
  for (const host::OptionEntry& option : host::optionTable()) {
    names.insert(std::string(option.name));
    if (!option.shortName.empty()) names.insert(std::string(option.shortName));
  }
  return names;
}

std::vector<std::string> keyNames(const host::HostKeyEntry& key) {
  std::vector<std::string> names;
  std::string all(key.keys);
  for (std::size_t start = 0; start < all.size();) {
    // For the last name the search finds nothing, and min puts the text's length in its place.
    // Adding 2 to npos would wrap round to 1, and the loop would start again from there.
    const std::size_t comma = std::min(all.find(", ", start), all.size());
    names.push_back(all.substr(start, comma - start));
    start = comma + 2;
  }
  return names;
}

TEST(OptionsTable, HelpIsPrintedFromItWithinEightyColumns) {
  const auto help = runSmear({"--help"});
  EXPECT_EQ(help.status, 0);
  // The text from the real binary is compared with the one from the function linked into this
  // test, so the binary has to print the table as it is here.
  EXPECT_EQ(help.out, host::helpText());
  for (const std::string& line : linesOf(help.out)) {
    // size() counts bytes, so a character outside ASCII weighs more than the one column it takes.
    EXPECT_LE(line.size(), 80u) << line;
  }
  const std::set<std::string> listed = optionNamesIn(help.out);
  for (const std::string& name : tableOptionNames()) {
    EXPECT_EQ(listed.count(name), 1u) << name;
  }
}

TEST(OptionsTable, EveryTextOfItHasARoffName) {
  // roffText throws on a character it has no roff name for, as the next test shows with an
  // accented letter. Here a text that would do so is named by the failure.
  for (const host::OptionEntry& option : host::optionTable()) {
    for (const std::string_view text : {option.summary, option.details}) {
      EXPECT_NO_THROW(host::roffText(text)) << text;
    }
  }
  for (const host::HostKeyEntry& key : host::hostKeyTable()) {
    EXPECT_NO_THROW(host::roffText(key.details)) << key.details;
  }
}

TEST(OptionsTable, MarksBecomeRoffAndVanishInPlainText) {
  // Backticks turn into bold and stars into italics, each closed by \fR. The \% in front of a word
  // keeps roff from hyphenating it, and "×", the backslash and the curly quotes get their roff
  // names.
  const std::string marked = "`--keys 100:Esc` ends; *N*th, 640 × 480, \\ “a”";
  EXPECT_EQ(
      host::roffText(marked),
      "\\fB\\%\\-\\-keys \\%100:Esc\\fR ends; \\fI\\%N\\fRth, 640 \\(mu 480, \\e \\(lqa\\(rq");
  EXPECT_EQ(host::plainText(marked), "--keys 100:Esc ends; Nth, 640 × 480, \\ “a”");
  EXPECT_THROW(host::roffText("caf\xC3\xA9"), std::invalid_argument);
}

TEST(OptionsTable, TheManualPageNeedsBothItsMarks) {
  EXPECT_TRUE(host::manualPage("@OPTIONS@\n@KEYS@\n", "1.0").has_value());
  // A template without one of the marks gives no page at all, rather than a page that lacks its
  // options or keys.
  EXPECT_FALSE(host::manualPage("@OPTIONS@\n", "1.0").has_value());
  EXPECT_FALSE(host::manualPage("@KEYS@\n", "1.0").has_value());
  const auto page =
      host::manualPage(".TH X 6 \"\" \"smear @PROJECT_VERSION@\"\n@OPTIONS@\n@KEYS@\n", "1.2.3");
  ASSERT_TRUE(page);
  // Position 0 asks for the start of the page: the heading with the version filled in, directly
  // followed by the first item in place of the mark.
  EXPECT_EQ(page->rfind(".TH X 6 \"\" \"smear 1.2.3\"\n.TP\n", 0), 0u) << *page;
}

// The README's table of options is written by hand: it must have every option the program
// has, and none that it has not.
TEST(Readme, TheCommandLineTableHasEveryOptionOfTheTable) {
  std::set<std::string> documented;
  for (const std::string& cell : firstCells(readmeSection("### Command line"))) {
    for (const std::string& name : optionNamesIn(cell)) documented.insert(name);
  }
  // Equality of the sets works in both directions: an option missing from the README fails, and so
  // does one the program no longer has.
  EXPECT_EQ(documented, tableOptionNames());
}

TEST(Readme, TheKeysSectionHasEveryHostKey) {
  const auto section = readmeSection("### Keys");
  std::set<std::string> windowKeys;
  for (const std::string& cell : firstCells(section)) {
    std::istringstream names(cell);
    std::string name;
    while (std::getline(names, name, ','))
      windowKeys.insert(name.substr(name.find_first_not_of(' ')));
  }
  // The paragraph that tells which of the window's keys the terminal has.
  std::string terminal;
  for (const std::string& line : section) {
    // The single space serves twice: it marks the paragraph as found, and it puts a space before
    // its first word, as the search for names below needs.
    if (line.rfind("In the terminal, ", 0) == 0) terminal = " ";
    if (terminal.empty()) continue;
    // A blank line ends the paragraph. The lines before it are joined with spaces, so a name at
    // the start of a line has one in front of it too.
    if (line.empty()) break;
    terminal += line + " ";
  }
  ASSERT_FALSE(terminal.empty()) << "no paragraph starts 'In the terminal, '";
  for (const host::HostKeyEntry& key : host::hostKeyTable()) {
    for (const std::string& name : keyNames(key)) {
      // `hosts` is a set of bits: a key that has both is looked for in the table and in the
      // paragraph.
      if ((key.hosts & host::kInWindow) != 0) {
        EXPECT_EQ(windowKeys.count(name), 1u) << name;
      }
      if ((key.hosts & host::kInTerminal) != 0) {
        // The space in front keeps a name from being found as the tail of a longer one, such as
        // "Up" in "Ctrl-Up".
        EXPECT_NE(terminal.find(" " + name), std::string::npos) << name << " in: " << terminal;
      }
    }
  }
}

// The manual page as roff writes it: each section's lines.
std::vector<std::string> manualSection(const std::string& title) {
  std::vector<std::string> section;
  bool in = false;
  for (const std::string& line : linesOf(readFile(kManualPage))) {
    if (line.rfind(".SH", 0) == 0) {
      in = line == ".SH " + title || line == ".SH \"" + title + "\"";
      continue;
    }
    if (in) section.push_back(line);
  }
  return section;
}

// The tags of a section's items: the line after each .TP or .TQ, as man shows it.
std::vector<std::string> itemTags(const std::vector<std::string>& section) {
  std::vector<std::string> tags;
  // The loop stops one line early because the tag is read from the line after the macro.
  for (std::size_t i = 0; i + 1 < section.size(); ++i) {
    if (section[i].rfind(".TP", 0) != 0 && section[i].rfind(".TQ", 0) != 0) continue;
    std::string tag;
    for (std::size_t j = 0; j < section[i + 1].size(); ++j) {
      const char c = section[i + 1][j];
      // An escape is taken as two characters: "\-" gives a dash, and the others leave nothing.
      // Quotes are dropped below.
      if (c == '\\' && j + 1 < section[i + 1].size()) {
        if (section[i + 1][j + 1] == '-') tag += '-';
        ++j;
      } else if (c != '"') {
        tag += c;
      }
    }
    // Cuts off the macro's name: .BR \-h ", " \-\-help has become ".BR -h ,  --help" and leaves
    // "-h ,  --help". A tag without a space is kept whole, since npos + 1 is 0.
    tags.push_back(tag.substr(tag.find(' ') + 1));
  }
  return tags;
}

TEST(ManualPage, HasAnItemForEveryOptionAndHostKey) {
  std::set<std::string> options;
  for (const std::string& tag : itemTags(manualSection("OPTIONS"))) {
    for (const std::string& name : optionNamesIn(tag)) options.insert(name);
  }
  EXPECT_EQ(options, tableOptionNames());

  const auto keys = manualSection("KEYS");
  std::set<std::string> keyTags;
  for (std::string tag : itemTags(keys)) {
    // With the commas made blanks, reading by words gives the names alone, whatever the spacing
    // around them.
    for (char& c : tag) {
      if (c == ',') c = ' ';
    }
    std::istringstream names(tag);
    std::string name;
    while (names >> name) keyTags.insert(name);
  }
  std::string text;
  for (const std::string& line : keys) text += " " + line;
  for (const host::HostKeyEntry& key : host::hostKeyTable()) {
    for (const std::string& name : keyNames(key)) {
      std::string roff;
      // The section's lines are kept as roff source, where "Alt-Enter" is written "Alt\-Enter", so
      // the name is put in that form before the search.
      for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
      if ((key.hosts & host::kInWindow) != 0) {
        EXPECT_EQ(keyTags.count(name), 1u) << name;
      }
      if ((key.hosts & host::kInTerminal) != 0) {
        EXPECT_NE(text.find("In the terminal,"), std::string::npos);
        EXPECT_NE(text.find(roff), std::string::npos) << name;
      }
    }
  }
}

// The statuses of the README's table, each an item of the manual page's EXIT STATUS and
// said by --help.
TEST(ManualPage, TellsEveryExitStatusTheReadmeDoes) {
  std::set<std::string> readme, page;
  for (const std::string& cell : firstCells(readmeSection("### Exit status"))) {
    std::istringstream numbers(cell);
    std::string number;
    while (std::getline(numbers, number, ',')) {
      number = number.substr(number.find_first_not_of(' '));
      // Only entries that begin with a digit count, which leaves out the cell of the header row.
      if (std::isdigit(static_cast<unsigned char>(number[0]))) readme.insert(number);
    }
  }
  // Two empty sets would be equal, so the comparison below means something only once statuses have
  // been found.
  ASSERT_GE(readme.size(), 15u) << "the README's statuses were not found";
  for (std::string tag : itemTags(manualSection("EXIT STATUS"))) {
    for (char& c : tag) {
      if (c == ',') c = ' ';
    }
    std::istringstream numbers(tag);
    std::string number;
    while (numbers >> number) page.insert(number);
  }
  EXPECT_EQ(page, readme);
  const std::string help = host::helpText();
  for (const std::string& status : readme) {
    EXPECT_NE(help.find(status), std::string::npos) << "--help lacks status " << status;
  }
}

TEST(ManualPage, IsReadByTheManualsIndexer) {
  if (std::system("command -v lexgrog >/dev/null 2>&1") != 0) {
    // Where CI is "true" a missing tool fails the test, so the check cannot drop out of the
    // automated runs unnoticed; elsewhere it is skipped.
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") {
      FAIL() << "lexgrog is missing (man-db: bash scripts/install-dependencies.sh --tests)";
    }
    GTEST_SKIP() << "lexgrog is missing (man-db: bash scripts/install-dependencies.sh --tests)";
  }
  std::string said;
  if (FILE* pipe = popen(("lexgrog " + kManualPage + " 2>&1").c_str(), "r")) {
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) said.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << said;
  }
  // lexgrog prints the file's name, a colon and the quoted "name - description" it found in the
  // page. If the pipe could not be opened, `said` is empty and this check fails.
  EXPECT_NE(said.find(": \"smear - "), std::string::npos) << said;
}

}  // namespace
