#include "host/run/options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "host/output/output_file.h"
#include "host/run/options_documents.h"
#include "host/run/options_table.h"
#include "program/exit_status.h"

namespace host {
namespace {

// An option of the table as the parser saw it: its value, or whether a flag was set.
struct GivenOption {
  const OptionEntry* entry = nullptr;
  std::string value{};
  bool flag = false;
  CLI::Option* parsed = nullptr;
  bool present() const { return parsed != nullptr && parsed->count() > 0; }
};

// --- declaring ---------------------------------------------------------------------------------

CLI::Validator numberCheck(const NumberRange& range) {
  return CLI::Validator([&range](std::string& text) { return numberProblem(text, range); }, "");
}

// Said of a value as the parser says it of any set: "cga not in {vga,ega}"; of an optional one
// as "'symbol' is not a mode; give auto, kitty, sixel or symbols".
CLI::Validator wordsCheck(const OptionEntry& entry) {
  const bool optional = entry.value == OptionValue::Optional;
  const std::vector<std::string_view> words = wordsOf(entry);
  const std::string problem = optional ? "' is not a " + std::string(entry.valueName) + "; give " +
                                             joined(words, ", ", " or ")
                                       : " not in {" + joined(words, ",", ",") + "}";
  return CLI::Validator(
      [words, optional, problem](std::string& text) -> std::string {
        if (std::find(words.begin(), words.end(), text) != words.end()) return {};
        if (optional && text.empty()) return {};
        return optional ? "'" + text + problem : text + problem;
      },
      "");
}

// Each option of the table, bound to its place in `given`; CLI11 reads the words of the
// command line and checks each value alone.
void declareOptions(CLI::App& app, std::vector<GivenOption>& given) {
  for (GivenOption& option : given) {
    const OptionEntry& entry = *option.entry;
    std::string names(entry.name);
    if (!entry.shortName.empty()) names = std::string(entry.shortName) + "," + names;
    if (entry.name == "--help") {
      option.parsed = app.set_help_flag(names, std::string(entry.summary));
      continue;
    }
    if (entry.value == OptionValue::None) {
      option.parsed = app.add_flag(names, option.flag);
      continue;
    }
    CLI::Option* parsed = app.add_option(names, option.value);
    const std::string_view value = entry.words.empty() ? entry.valueName : entry.words;
    if (entry.value == OptionValue::Optional) {
      parsed->expected(0, 1)->type_name("[=" + std::string(value) + "]");
    } else {
      parsed->type_name(std::string(value));
    }
    if (!entry.words.empty()) parsed->check(wordsCheck(entry));
    if (entry.range != nullptr) parsed->check(numberCheck(*entry.range));
    option.parsed = parsed;
  }
}

// --- reading and checking ----------------------------------------------------------------------

const GivenOption& given(const std::vector<GivenOption>& options, std::string_view name) {
  for (const GivenOption& option : options) {
    if (option.entry->name == name) return option;
  }
  std::abort();  // the table has every name that the parser asks for
}

// Each option given, into `o`, in the table's order: empty, or what was wrong.
std::string readOptions(const std::vector<GivenOption>& options, Options& o) {
  for (const GivenOption& option : options) {
    const OptionEntry& entry = *option.entry;
    if (!option.present() || (entry.value == OptionValue::None && !option.flag)) continue;
    if (entry.takesFile()) {
      if (option.value.empty()) return std::string(entry.name) + ": the file name is empty";
      o.*entry.file = option.value;
    } else if (entry.read != nullptr) {
      if (const std::string problem = entry.read(option.value, o); !problem.empty()) {
        return std::string(entry.name) + ": " + problem;
      }
    }
  }
  return "";
}

// The options of the table that name an output file, with the file each names (empty: none).
std::vector<std::pair<std::string_view, const std::string*>> outputFiles(const Options& o) {
  std::vector<std::pair<std::string_view, const std::string*>> files;
  for (const OptionEntry& entry : optionTable()) {
    if (entry.takesFile()) files.emplace_back(entry.name, &(o.*entry.file));
  }
  return files;
}

// Two writers of one file: one of them would be lost.
std::string oneWriterEach(const Options& o) {
  const auto outputs = outputFiles(o);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      const auto& [first, firstFile] = outputs[i];
      const auto& [second, secondFile] = outputs[j];
      if (!firstFile->empty() && !secondFile->empty() && sameOutputFile(*firstFile, *secondFile)) {
        return std::string(first) + " '" + *firstFile + "' and " + std::string(second) + " '" +
               *secondFile + "' name one file; give each a file of its own";
      }
    }
  }
  return "";
}

std::string terminalProblem(const Options& o) {
  if (!o.terminal) return "";
  if (o.headless) return "--terminal and --headless exclude each other; give one of them";
  for (const auto& [fd, stream] : {std::pair{0, "input"}, std::pair{1, "output"}}) {
    if (isatty(fd) != 1) {
      return std::string(
                 "--terminal draws in the terminal of standard input and output, but "
                 "standard ") +
             stream + " is not a terminal; run it from a terminal, or without --terminal";
    }
  }
  if (const std::string why = outputIntoTerminal(o); !why.empty()) {
    return why + "; give it a file or a pipe";
  }
  return "";
}

// The window given by --window-id, --root or a screen saver's XSCREENSAVER_WINDOW.
std::string givenWindowProblem(Options& o) {
  // Screen savers add the window they give to a hack's own command, --root included.
  if (o.givenWindow) o.rootWindow = false;
  if ((o.headless || o.terminal) && o.drawsIntoGivenWindow()) {
    return std::string(o.rootWindow ? "--root" : "--window-id") + " draws into a window, and " +
           (o.headless ? "--headless" : "--terminal") + " into none; give one of them";
  }
  // A screen saver names its window in the environment; the command line still decides.
  if (const char* variable = std::getenv("XSCREENSAVER_WINDOW");
      variable != nullptr && *variable != '\0' && !o.headless && !o.terminal && !o.givenWindow) {
    o.givenWindow = parseWindowId(variable);
    if (!o.givenWindow) {
      return std::string("XSCREENSAVER_WINDOW: '") + variable +
             "' is not a window id; it takes the window's number, decimal or 0x hex";
    }
    o.rootWindow = false;
  }
  // The screen saver owns the input: only an explicit --stdin stream makes the program read.
  if (o.drawsIntoGivenWindow() && o.stdinChoice == HandleChoice::Auto) {
    o.stdinChoice = HandleChoice::Console;
  }
  return "";
}

// A recording's format: what its name says, or --record-format; both, they must agree.
std::string recordingFormatProblem(Options& o) {
  const auto named = formatNamedBy(o.recordFile);
  if (!named) return "";
  if (o.recordFormat && *o.recordFormat != *named) {
    const std::string given = formatName(*o.recordFormat);
    return "--record '" + o.recordFile + "' names a " +
           (*named == RecordingFormat::Gif ? "GIF" : "WebP") + " file, and --record-format " +
           given + " another format; give a name ending in ." + given;
  }
  o.recordFormat = named;
  return "";
}

// What the options given together make of the run, or why they cannot go together.
std::string checkCombinations(Options& o) {
  if (std::string problem = oneWriterEach(o); !problem.empty()) return problem;
  if (std::string problem = recordingFormatProblem(o); !problem.empty()) return problem;
  if (std::string problem = terminalProblem(o); !problem.empty()) return problem;
  return givenWindowProblem(o);
}

// The options given that the run's host does without, each named in a warning.
void warnOfIgnoredOptions(const std::vector<GivenOption>& options, const Options& o) {
  const unsigned host = o.drawsIntoGivenWindow() ? kInGivenWindow
                        : o.headless             ? kInHeadless
                        : o.terminal             ? kInTerminal
                                                 : kInWindow;
  std::vector<std::string_view> ignored;
  for (const GivenOption& option : options) {
    if (option.present() && !option.entry->choosesHost && (option.entry->hosts & host) == 0) {
      ignored.push_back(option.entry->name);
    }
  }
  if (ignored.empty()) return;
  if (host == kInGivenWindow) {
    for (std::string_view name : ignored) {
      std::cerr << "smear: warning: " << name
                << " has no effect in a given window (the picture fills it)\n";
    }
    return;
  }
  std::string names(ignored.front());
  for (std::size_t i = 1; i < ignored.size(); ++i) {
    names += std::string(i + 1 == ignored.size() ? " and " : ", ") + std::string(ignored[i]);
  }
  const bool one = ignored.size() == 1;
  std::cerr << "smear: warning: " << names << (one ? " has" : " have") << " no effect with "
            << (host == kInHeadless ? "--headless" : "--terminal") << " ("
            << (one ? "it is" : "they are") << " for the window)\n";
}

ParseOutcome refuse(const std::string& message) {
  std::cerr << "smear: " << message << "\nRun 'smear --help' for the options.\n";
  return ParseOutcome{std::nullopt, program::kExitBadCommandLine};
}

}  // namespace

ParseOutcome parseOptions(int argc, char** argv) {
  CLI::App app{std::string(programSummary()), "smear"};
  std::vector<GivenOption> options;
  for (const OptionEntry& entry : optionTable()) options.push_back(GivenOption{.entry = &entry});
  declareOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << helpText();
    return {std::nullopt, program::kExitNormal};
  } catch (const CLI::ParseError& e) {
    return refuse(e.what());
  }
  if (given(options, "--version").flag) {
    std::cout << "smear " SMEAR_VERSION "\n";
    return {std::nullopt, program::kExitNormal};
  }
  Options o;
  if (const std::string problem = readOptions(options, o); !problem.empty()) return refuse(problem);
  if (const std::string problem = checkCombinations(o); !problem.empty()) return refuse(problem);
  warnOfIgnoredOptions(options, o);
  return {o, 0};
}

std::string outputIntoTerminal(const Options& options) {
  for (const auto& [option, path] : outputFiles(options)) {
    if (path->empty()) continue;
    const OutputTarget target = resolveOutput(*path);
    if (target.kind == OutputTarget::Kind::Descriptor && isatty(target.descriptor) == 1) {
      return std::string(option) + " '" + *path +
             "' would write into the terminal that shows the picture";
    }
  }
  return "";
}

}  // namespace host
