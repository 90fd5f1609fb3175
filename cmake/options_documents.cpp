// The build's writer of what the options table makes: the manual page from its template, and
// the completion scripts of bash, zsh and fish.
//   smear_options_documents manual TEMPLATE VERSION OUTPUT
//   smear_options_documents bash|zsh|fish OUTPUT
#include "host/run/options_documents.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Replaces whatever stood at the path. A failure is reported here, so callers only turn the result
// into an exit status.
bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffered text, so a write that fails only then still shows in the test of
  // the stream below.
  out.close();
  if (!out) std::cerr << "smear_options_documents: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

int usage() {
  std::cerr << "usage: smear_options_documents manual TEMPLATE VERSION OUTPUT\n"
               "       smear_options_documents bash|zsh|fish OUTPUT\n";
  return 2;
}

}  // namespace

// Exits with 0 once the document is written, 1 when reading, making or writing it fails, and 2 for
// a wrong command line.
int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string what = argv[1];
  try {
    if (what == "manual" && argc == 5) {
      std::ifstream in(argv[2], std::ios::binary);
      std::stringstream page;
      page << in.rdbuf();
      const auto written = host::manualPage(page.str(), argv[3]);
      // A template that could not be opened has already gone through manualPage as empty text; the
      // stream still holds the failed open.
      if (!in || !written) {
        std::cerr << "smear_options_documents: " << argv[2]
                  << " cannot be read, or lacks its @OPTIONS@ or @KEYS@ line\n";
        return 1;
      }
      return writeFile(argv[4], *written) ? 0 : 1;
    }
    if (argc != 3) return usage();
    if (what == "bash") return writeFile(argv[2], host::bashCompletion()) ? 0 : 1;
    if (what == "zsh") return writeFile(argv[2], host::zshCompletion()) ? 0 : 1;
    if (what == "fish") return writeFile(argv[2], host::fishCompletion()) ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "smear_options_documents: " << e.what() << "\n";
    return 1;
  }
  // Reached with three arguments and an unknown first word, or with "manual" and nothing but a
  // template.
  return usage();
}
