#pragma once
// Runs the real smear binary as a process for end-to-end tests: arguments, environment,
// standard input from a file, standard output and error captured, bounded in time.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// A fresh directory for one test's files, removed afterwards.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "smear-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Run smear with `arguments`. `environment` entries (NAME=value) are added; `stdinRedirect` is
// a shell redirection for standard input ("< file", "< /dev/null", "<&-"); by default
// /dev/null, which counts as the console.
inline ProcessResult runSmear(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment = {},
                              const std::string& stdinRedirect = "< /dev/null",
                              int timeoutSeconds = 120) {
  TemporaryDirectory dir;
  std::string command;
  for (const std::string& e : environment) command += shellQuote(e) + " ";
  command += "timeout -s KILL " + std::to_string(timeoutSeconds) + " " + shellQuote(SMEAR_BINARY);
  for (const std::string& a : arguments) {
    command += ' ';
    command += shellQuote(a);
  }
  command += " " + stdinRedirect + " > " + shellQuote(dir.file("out")) + " 2> " +
             shellQuote(dir.file("err"));
  const std::string full = "env -u NO87 " + command;
  const int raw = std::system(full.c_str());
  ProcessResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = readFile(dir.file("out"));
  r.err = readFile(dir.file("err"));
  return r;
}

}  // namespace testing_support
