#pragma once
// Runs the real smear binary as a process for end-to-end tests: arguments, environment,
// standard input from a file, standard output and error captured, bounded in time.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_files.h"

namespace testing_support {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  int signal = 0;   // the signal that ended it, or 0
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
  r.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  r.out = readFile(dir.file("out"));
  r.err = readFile(dir.file("err"));
  return r;
}

// Run smear with standard output a pipe whose reader has gone before it starts, so that its
// first write finds it gone; standard input /dev/null. Bounded in time.
inline ProcessResult runSmearIntoPipeWithoutReader(const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& environment,
                                                   int timeoutSeconds = 60) {
  TemporaryDirectory dir;
  int ends[2];
  ProcessResult r;
  if (pipe(ends) != 0) return r;
  ::close(ends[0]);
  std::vector<std::string> all = {"/usr/bin/env", "-u", "NO87"};
  all.insert(all.end(), environment.begin(), environment.end());
  for (const std::string& a : {std::string("timeout"), std::string("-s"), std::string("KILL"),
                               std::to_string(timeoutSeconds), std::string(SMEAR_BINARY)}) {
    all.push_back(a);
  }
  all.insert(all.end(), arguments.begin(), arguments.end());
  const std::string err = dir.file("err");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], 1);
    const int in = ::open("/dev/null", O_RDONLY);
    dup2(in, 0);
    const int errors = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(errors, 2);
    // A child of a test that ignores SIGPIPE would ignore it too.
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(ends[1]);
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid) return r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  r.err = readFile(err);
  return r;
}

struct ShellResult {
  int status = -1;  // of the script's last command, or 128 + signal
  std::string out, err;
};

// A bash script run in `dir`, $SMEAR naming the binary, standard input /dev/null, bounded in
// time.
inline ShellResult shell(const TemporaryDirectory& dir, const std::string& script,
                         int timeoutSeconds = 120) {
  TemporaryDirectory capture;
  const std::string command = "cd " + shellQuote(dir.file("")) +
                              " && export SMEAR=" + shellQuote(SMEAR_BINARY) +
                              " && unset NO87 && {\n" + script + "\n}";
  const int raw =
      std::system(("timeout -s KILL " + std::to_string(timeoutSeconds) + " bash -c " +
                   shellQuote(command) + " < /dev/null > " + shellQuote(capture.file("out")) +
                   " 2> " + shellQuote(capture.file("err")))
                      .c_str());
  ShellResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = readFile(capture.file("out"));
  r.err = readFile(capture.file("err"));
  return r;
}

}  // namespace testing_support
