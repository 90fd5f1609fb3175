// The completions that the build writes for bash, zsh and fish, tried in each real shell as it
// loads them: the options, their words, and file names where an option writes a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/options_table.h"
#include "run_binary.h"

namespace {

using testing_support::shellQuote;
using testing_support::TemporaryDirectory;

const std::string kCompletions = SMEAR_BUILD_DIR "/data/completions";

// bash with bash-completion, as an interactive shell loads it, asked as readline asks: the words
// of the line split at blanks and around "=", the completion function called on the last.
constexpr const char* kBashDriver = R"(
source /usr/share/bash-completion/bash_completion
source "$1"
line=$2
words=()
for word in $line; do
  if [[ $word == *=* ]]; then
    words+=("${word%%=*}" "=")
    [[ -n ${word#*=} ]] && words+=("${word#*=}")
  else
    words+=("$word")
  fi
done
[[ $line == *" " ]] && words+=("")
COMP_WORDS=("${words[@]}")
COMP_CWORD=$((${#words[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
_smear smear "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

// zsh's completion system in an interactive zsh on a pseudo-terminal, the line typed and Tab
// pressed; every match the completion adds is written down as it is added. The line is then
// cleared and a marker printed, which tells that the completion has finished.
constexpr const char* kZshDriver = R"(
zmodload zsh/zpty
folder=$1 line=$2 out=$3
zpty z zsh -f -i
zpty -w z "PS1='' PS2=''; fpath=($folder \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z "unsetopt auto_list list_ambiguous; setopt no_beep"
zpty -w z "compadd() { local -a found; builtin compadd -O found \"\$@\"; (( \$#found )) && print -rl -- \$found >> $out; builtin compadd \"\$@\" }"
zpty -w z "$line"$'\t'
zpty -w z $'\C-u'"print D''ONE"
zpty -r z reply '*DONE*'
zpty -d z
)";

struct Shell {
  const char* name;
  // The command whose output lists the matches for the line, one a line, run in a folder that
  // holds the files the cases expect.
  std::string (*command)(const TemporaryDirectory& scratch, const std::string& line);
};

void PrintTo(const Shell& shell, std::ostream* out) {
  *out << shell.name;
}

const Shell kShells[] = {
    {"bash",
     [](const TemporaryDirectory& scratch, const std::string& line) {
       std::ofstream(scratch.file("driver.bash")) << kBashDriver;
       return "bash --norc " + shellQuote(scratch.file("driver.bash")) + " " +
              shellQuote(kCompletions + "/smear") + " " + shellQuote(line);
     }},
    {"zsh",
     [](const TemporaryDirectory& scratch, const std::string& line) {
       std::ofstream(scratch.file("driver.zsh")) << kZshDriver;
       std::remove(scratch.file("matches").c_str());
       return "zsh -f " + shellQuote(scratch.file("driver.zsh")) + " " + shellQuote(kCompletions) +
              " " + shellQuote(line) + " " + shellQuote(scratch.file("matches")) +
              " >/dev/null; cat " + shellQuote(scratch.file("matches")) + " 2>/dev/null";
     }},
    {"fish",
     [](const TemporaryDirectory&, const std::string& line) {
       return "fish --no-config -c " +
              shellQuote("source " + shellQuote(kCompletions + "/smear.fish") + "; complete -C " +
                         shellQuote(line));
     }},
};

std::string output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(("timeout -s KILL 30 sh -c " + shellQuote(command)).c_str(), "r")) {
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// The matches as one set for every shell: fish writes an "--option=" match whole and a
// description after a tab, fish and zsh a folder with its slash, and "--terminal=" is the same
// option as "--terminal".
std::set<std::string> matches(const std::string& listed) {
  std::set<std::string> found;
  std::istringstream lines(listed);
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find('\t'));
    if (const auto equals = line.find('='); equals != std::string::npos) {
      line = equals + 1 == line.size() ? line.substr(0, equals) : line.substr(equals + 1);
    }
    if (line.size() > 1 && line.back() == '/') line.pop_back();
    if (!line.empty()) found.insert(line);
  }
  return found;
}

struct Case {
  std::string line;
  std::set<std::string> expected;
};

// What a user types, and what every shell must offer: each option's words and each file an
// option writes, as the table gives them, and the options by the start of their names.
std::vector<Case> cases() {
  const std::set<std::string> files = {"notes.txt", "picture.png", "sub"};
  std::vector<Case> all = {
      {"smear --vi", {"--video"}},
      {"smear --st", {"--stdin", "--stdout"}},
      {"smear --rec", {"--record", "--record-every", "--record-format"}},
      {"smear --headless --fr", {"--frames"}},
      {"smear --video=e", {"ega"}},
      {"smear --stdout c", {"console"}},
      {"smear --terminal=s", {"sixel", "symbols"}},
      {"smear --screenshot p", {"picture.png"}},
      {"smear --record=s", {"sub"}},
      {"smear --keys ", {}},
      {"smear --frames ", {}},
  };
  std::set<std::string> names;
  for (const host::OptionEntry& option : host::optionTable()) {
    names.insert(std::string(option.name));
    const std::string line = "smear " + std::string(option.name);
    if (option.takesFile()) all.push_back({line + " ", files});
    if (option.words.empty()) continue;
    all.push_back({line + (option.value == host::OptionValue::Optional ? "=" : " "), {}});
    for (std::string_view word : host::wordsOf(option)) all.back().expected.emplace(word);
  }
  all.push_back({"smear --", names});
  return all;
}

bool haveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

class Completions : public testing::TestWithParam<Shell> {};

TEST_P(Completions, OfferTheOptionsTheirWordsAndFiles) {
  const Shell& shell = GetParam();
  const bool mustRun = std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true";
  const char* needed =
      shell.name == std::string("bash") ? "/usr/share/bash-completion/bash_completion" : nullptr;
  if (!haveCommand(shell.name) || (needed != nullptr && !std::ifstream(needed))) {
    if (mustRun)
      FAIL() << shell.name << " is missing (bash scripts/install-dependencies.sh --tests)";
    GTEST_SKIP() << shell.name << " is missing (bash scripts/install-dependencies.sh --tests)";
  }
  TemporaryDirectory scratch, folder;
  for (const char* file : {"notes.txt", "picture.png"}) std::ofstream(folder.file(file)) << "";
  std::filesystem::create_directory(folder.file("sub"));
  for (const Case& c : cases()) {
    const std::string command =
        "cd " + shellQuote(folder.file("")) + " && " + shell.command(scratch, c.line);
    EXPECT_EQ(matches(output(command)), c.expected) << shell.name << ": '" << c.line << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(EachShell, Completions, testing::ValuesIn(kShells),
                         [](const testing::TestParamInfo<Shell>& info) {
                           return std::string(info.param.name);
                         });

// The normalising itself: a shell's own spellings of one match become one.
TEST(CompletionMatches, AreTheSameWhicheverShellSpellsThem) {
  EXPECT_EQ(matches("--video=ega\tThe display adapter\nsub/\n--terminal=\n--root\n\n"),
            (std::set<std::string>{"ega", "sub", "--terminal", "--root"}));
}

}  // namespace
