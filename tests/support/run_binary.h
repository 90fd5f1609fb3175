#pragma once
// Runs the real smear binary as a process for end-to-end tests: arguments, environment,
// standard input from a file, standard output and error captured, bounded in time.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_files.h"

namespace testing_support {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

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
