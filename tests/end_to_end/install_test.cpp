// What `cmake --install` puts on a system, checked as the desktop's and the distribution's own
// tools check it, and the manual page held to the options the program has.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::shellQuote;

// A status of -1 means that no pipe could be opened, or that the process at its other end was
// ended by a signal. No exit status is -1, so a check against 0 fails in both cases.
struct Outcome {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Run a shell command, bounded in time.
Outcome run(const std::string& command) {
  Outcome o;
  // Quoting makes the whole command one argument of the inner sh, so the time limit covers it with
  // its own redirections. The last 2>&1 stands outside the quotes: for a command that sends its
  // standard output to /dev/null inside them, only its complaints reach the pipe.
  const std::string bounded = "timeout -s KILL 120 sh -c " + shellQuote(command) + " 2>&1";
  if (FILE* pipe = popen(bounded.c_str(), "r")) {
    char buffer[512];
    // The pipe is read to its end before pclose waits, so a command that prints much cannot block
    // on a full pipe.
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) o.output.append(buffer, n);
    const int raw = pclose(pipe);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return o;
}

bool haveCommand(const std::string& name) {
  // The shell's own lookup answers with its exit status. The name goes in unquoted, so it has to
  // be a plain word.
  return run("command -v " + name).status == 0;
}

// The files of an install, below its root, each with its kind: "f" a file, "l" a link, as
// find prints them.
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_directory() follows links, so the second condition keeps a link to a directory in the
    // set. Plain directories are left out, which means an empty one goes unnoticed.
    if (entry.is_directory() && !entry.is_symlink()) continue;
    files.insert((entry.is_symlink() ? "l " : "f ") +
                 entry.path().lexically_relative(root).string());
  }
  return files;
}

// The install runs once for the suite, and the tests share its tree through the static members. A
// test that changed the tree would change what the tests after it see, so they only read it.
class Install : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new testing_support::TemporaryDirectory;
    root_ = fs::path(directory_->file("root"));
    // DESTDIR goes in front of the prefix: with the root R, the program lands in R/usr/bin/smear,
    // while the install itself is made for /usr.
    installed_ = run("DESTDIR=" + shellQuote(root_.string()) + " cmake --install " +
                     shellQuote(SMEAR_BUILD_DIR) + " --prefix /usr");
  }
  static void TearDownTestSuite() {
    // The directory is held by a plain static pointer, so it has to be freed by hand, after the
    // last test of the suite.
    delete directory_;
    directory_ = nullptr;
  }
  // A fatal failure in SetUp keeps the test's body from running, so after a failed install each
  // test reports cmake's output instead of errors about absent files.
  void SetUp() override { ASSERT_EQ(installed_.status, 0) << installed_.output; }

  static fs::path metainfo() {
    // The first entry is taken whatever its name, in an unspecified order. That is enough because
    // the comparison of the whole tree accepts one file here; a second would be a surplus entry.
    // An empty folder gives an empty path, and a folder that does not exist throws.
    for (const auto& entry : fs::directory_iterator(root_ / "usr/share/metainfo")) {
      return entry.path();
    }
    return {};
  }

  static testing_support::TemporaryDirectory* directory_;
  static fs::path root_;
  static Outcome installed_;
};

testing_support::TemporaryDirectory* Install::directory_ = nullptr;
fs::path Install::root_;
Outcome Install::installed_;

TEST_F(Install, PutsTheProgramItsPageItsMenuEntryAndItsHackWhereTheyBelong) {
  // The set is compared for equality, so a file that is newly installed must be added here, and
  // one that is no longer installed must be taken out.
  std::set<std::string> expected = {
      "f usr/bin/smear",
      "f usr/share/man/man6/smear.6.gz",
      "f usr/share/bash-completion/completions/smear",
      "f usr/share/zsh/vendor-completions/_smear",
      "f usr/share/fish/vendor_completions.d/smear.fish",
      "f usr/share/applications/smear.desktop",
      "f usr/share/metainfo/" + metainfo().filename().string(),
      "f usr/share/xscreensaver/config/smear.xml",
      "l usr/libexec/xscreensaver/smear",
  };
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    expected.insert("f usr/share/icons/hicolor/" + folder + "/apps/smear.png");
  }
  EXPECT_EQ(filesBelow(root_), expected);
  EXPECT_EQ(metainfo().extension(), ".xml");

  // The screen saver's hack is the program itself, wherever the whole tree is put.
  EXPECT_EQ(fs::read_symlink(root_ / "usr/libexec/xscreensaver/smear"), "../../bin/smear");
  // The program is run from the staged tree, not from the build tree. Its standard error is part
  // of the output, so a stray warning breaks the comparison too.
  const Outcome version = run(shellQuote((root_ / "usr/bin/smear").string()) + " --version");
  EXPECT_EQ(version.output, std::string("smear ") + SMEAR_VERSION + "\n");
  struct stat binary {};
  ASSERT_EQ(stat((root_ / "usr/bin/smear").c_str(), &binary), 0);
  // The mask drops the file type and leaves the permission bits: 0100755 & 0777 is 0755.
  EXPECT_EQ(binary.st_mode & 0777, 0755);
}

TEST_F(Install, TheDesktopFilesPassTheirValidators) {
  const struct {
    const char* tool;
    std::string command;
  } checks[] = {
      {"desktop-file-validate",
       "desktop-file-validate " + (root_ / "usr/share/applications/smear.desktop").string()},
      // No network: the validator would otherwise fetch what the file links to.
      {"appstreamcli", "appstreamcli validate --no-net --pedantic " + metainfo().string()},
      {"appstreamcli", "appstreamcli validate-tree --no-net " + root_.string()},
      {"xmllint",
       "xmllint --noout " + (root_ / "usr/share/xscreensaver/config/smear.xml").string()},
  };
  // All the tools are looked up before the first check runs, because GTEST_SKIP leaves the test at
  // once. The checks are thus run together or not at all.
  for (const auto& check : checks) {
    if (!haveCommand(check.tool)) {
      GTEST_SKIP() << check.tool << " is missing (bash scripts/install-dependencies.sh --tests)";
    }
  }
  for (const auto& check : checks) {
    const Outcome o = run(check.command);
    EXPECT_EQ(o.status, 0) << check.command << "\n" << o.output;
  }
}

// Each shell reads its completions without a complaint (what they offer, completions_test.cpp
// tries).
TEST_F(Install, TheCompletionsAreScriptsOfTheirShells) {
  const struct {
    const char* shell;
    const char* check;
    const char* file;
  } scripts[] = {
      {"bash", "bash -n", "usr/share/bash-completion/completions/smear"},
      {"zsh", "zsh -n", "usr/share/zsh/vendor-completions/_smear"},
      {"fish", "fish --no-execute", "usr/share/fish/vendor_completions.d/smear.fish"},
  };
  for (const auto& script : scripts) {
    if (!haveCommand(script.shell)) {
      GTEST_SKIP() << script.shell << " is missing (bash scripts/install-dependencies.sh --tests)";
    }
    const Outcome o = run(std::string(script.check) + " " + (root_ / script.file).string());
    EXPECT_EQ(o.status, 0) << script.file << "\n" << o.output;
    // A shell can print a warning and still exit with 0, so silence is asked for besides the
    // status.
    EXPECT_EQ(o.output, "") << script.file;
  }
}

TEST_F(Install, TheMetadataNamesThisVersionAsTheNewestRelease) {
  const std::string text = readFile(metainfo().string());
  const std::string release = "<release version=\"";
  // The first release element in the text is taken as the newest, so a new release has to be
  // written above the older ones.
  const auto at = text.find(release);
  ASSERT_NE(at, std::string::npos) << text;
  const auto from = at + release.size();
  // From just behind the opening quote up to the next one: version="1.2.3" gives 1.2.3. Without a
  // closing quote the rest of the text is taken, and the comparison fails.
  EXPECT_EQ(text.substr(from, text.find('"', from) - from), SMEAR_VERSION);
}

TEST_F(Install, TheIconsAreTheProgramsPictureAtEachSize) {
  if (!haveCommand("identify")) GTEST_SKIP() << "ImageMagick's identify is missing";
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const fs::path icon = root_ / "usr/share/icons/hicolor" / folder / "apps/smear.png";
    // For the size 16 the expected line is "PNG 16x16", so the format and both sides are checked
    // in one comparison.
    const Outcome o = run("identify -format '%m %wx%h' " + shellQuote(icon.string()));
    EXPECT_EQ(o.output, "PNG " + folder) << icon;
  }
  // At full size a square of the picture itself, pixel for pixel: colours of the palette only.
  const fs::path full = root_ / "usr/share/icons/hicolor/256x256/apps/smear.png";
  // %k prints the number of different colours. Smooth scaling would blend neighbouring pixels into
  // new colours and push the count over the limit.
  const Outcome colours = run("identify -format %k " + shellQuote(full.string()));
  ASSERT_EQ(colours.status, 0) << colours.output;
  EXPECT_LE(std::stoi(colours.output), 16) << colours.output;
}

// The options that `smear --help` lists, each line "  -h, --help   Print ..." or
// "  --keys LIST   Scripted ...": "-h", "--help", "--headless", ...
std::set<std::string> helpOptions() {
  const auto help = testing_support::runSmear({"--help"});
  std::istringstream lines(help.out);
  std::set<std::string> options;
  std::string line;
  while (std::getline(lines, line)) {
    // rfind with position 0 asks whether the line starts with the text. Headings and lines
    // indented more deeply are passed over.
    if (line.rfind("  -", 0) != 0) continue;
    // The names end at the first double space after the indent: "  -h, --help   Print" leaves "-h,
    // --help". Without a double space the rest of the line is taken.
    std::istringstream names(line.substr(2, line.find("  ", 2) - 2));
    std::string name;
    while (std::getline(names, name, ',')) {
      name = name.substr(name.find_first_not_of(' '));
      // The cut at a space or a bracket drops the option's argument, so "--keys LIST" is entered
      // as "--keys".
      options.insert(name.substr(0, name.find_first_of(" [")));
    }
  }
  return options;
}

const std::string kManualPage = SMEAR_BUILD_DIR "/data/smear.6";

// The options the page's OPTIONS section describes as items of their own: the names in the
// tag of an item, the line after .TP or .TQ, where roff writes each "-" as "\-".
std::set<std::string> manualPageOptions(const std::string& page) {
  std::istringstream lines(page);
  std::set<std::string> options;
  std::string line, previous;
  bool inOptions = false;
  while (std::getline(lines, line)) {
    // Each section heading sets the flag anew, so the heading after OPTIONS turns it off.
    if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
    const bool tag = previous.rfind(".TP", 0) == 0 || previous.rfind(".TQ", 0) == 0;
    // The line is remembered before the continue below; otherwise a .TP outside the section or
    // before an untagged line would be lost for the line that follows it.
    previous = line;
    if (!inOptions || !tag) continue;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      // A name starts at the line's beginning or after a space, so a "\-" in the middle of a word
      // does not start one.
      if (line.compare(i, 2, "\\-") != 0 || (i > 0 && line[i - 1] != ' ')) continue;
      std::string name;
      // Reads one name and turns each "\-" into "-": "\-\-keys" becomes "--keys". The first other
      // character ends it, such as the space before an argument.
      while (i < line.size()) {
        if (line.compare(i, 2, "\\-") == 0) {
          name += '-';
          i += 2;
        } else if (std::islower(static_cast<unsigned char>(line[i])) ||
                   std::isdigit(static_cast<unsigned char>(line[i]))) {
          name += line[i++];
        } else {
          break;
        }
      }
      if (name.find_first_not_of('-') != std::string::npos) options.insert(name);
    }
  }
  return options;
}

TEST(ManualPage, DescribesEveryOptionThatHelpLists) {
  const std::set<std::string> help = helpOptions();
  // Without this floor, a change in the layout of --help could leave the set empty, and the loop
  // below would pass without checking anything.
  ASSERT_GE(help.size(), 19u) << "the options of --help were not found";
  const std::set<std::string> page = manualPageOptions(readFile(kManualPage));
  for (const std::string& option : help) {
    EXPECT_EQ(page.count(option), 1u) << option << " has no item in the manual page";
  }
}

// An option the page names only in the text of another item has no item of its own.
TEST(ManualPage, OnlyAnItemDescribesAnOption) {
  // Two names must stay out: --frames stands in the text of an item, and --trace in a tag of
  // another section.
  const std::set<std::string> options = manualPageOptions(
      ".SH OPTIONS\n.TP\n.BI \\-\\-keys \" list\"\nEnds as\n.B \\-\\-frames\ndoes.\n"
      ".TP\n.BR \\-h \", \" \\-\\-help\nPrint a summary.\n"
      ".SH FILES\n.TP\n.IR file \" of \" \\-\\-trace\n");
  EXPECT_EQ(options, (std::set<std::string>{"--keys", "-h", "--help"}));
}

TEST(ManualPage, RendersWithoutAWarningAtAnyWidth) {
  if (!haveCommand("man") || !haveCommand("groff")) GTEST_SKIP() << "man or groff is missing";
  const std::string& page = kManualPage;
  for (const char* width : {"60", "80", "120"}) {
    // Warnings only: the page itself goes nowhere.
    const Outcome shown =
        run(std::string("MANWIDTH=") + width + " man --warnings=w -l " + page + " >/dev/null");
    EXPECT_EQ(shown.output, "") << "MANWIDTH=" << width;
  }
  // With -z groff formats the page but prints none of it, so whatever comes out is a complaint.
  const Outcome formatted = run("groff -ww -man -Tutf8 -z " + page);
  EXPECT_EQ(formatted.status, 0);
  EXPECT_EQ(formatted.output, "");
}

TEST(ManualPage, TellsTheExitStatusesTheKeysAndTheFiles) {
  if (!haveCommand("man")) GTEST_SKIP() << "man is missing";
  // The C locale keeps the output to plain characters. Elsewhere a hyphen may be shown as another
  // character, and a search for "Alt-Enter" would miss it.
  const std::string page = run("MANWIDTH=80 LC_ALL=C man -l " + kManualPage).output;
  for (const char* part : {"EXIT STATUS", "KEYS", "FILES", "EXAMPLES", "SCREEN SAVER", "TERMINAL",
                           "Alt-Enter", "Ctrl-Up", "Ctrl-Del", "smear-N.png", "smear-N.gif", "143",
                           "129", "SIGTSTP", "SIGCONT", "~/.xscreensaver"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

}  // namespace
