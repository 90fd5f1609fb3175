// SIGINT, SIGTERM and SIGHUP reach the real binary while it blocks in a read of a pipe that stays
// open, as `(sleep 30) | smear --headless` does: the run ends with 130, 143 or 129, its files
// written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"

extern char** environ;

namespace {

using testing_support::readFile;
using testing_support::TemporaryDirectory;
using namespace std::chrono_literals;

constexpr auto kLongestWait = 60s;

// The program with standard input and output pipes held by the test.
class PipedSmear {
 public:
  PipedSmear(std::vector<std::string> arguments, const std::vector<std::string>& environment,
             const std::string& errors) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    arguments.insert(arguments.begin(), SMEAR_BINARY);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "NO87=", 5) != 0) variables.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (posix_spawn(&pid_, SMEAR_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  PipedSmear(const PipedSmear&) = delete;
  PipedSmear& operator=(const PipedSmear&) = delete;
  ~PipedSmear() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
  }

  bool started() const { return pid_ > 0; }
  bool type(const std::string& bytes) {
    return ::write(input_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Read standard output until it holds `text`; false when it never comes.
  bool waitForOutput(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (output.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd p{output_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[256];
      const ssize_t n = ::read(output_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Wait until the process sleeps in the kernel: blocked, here in its read of the pipe.
  bool waitUntilBlocked() const {
    const std::string stat = "/proc/" + std::to_string(pid_) + "/stat";
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (std::chrono::steady_clock::now() < end) {
      const std::string fields = readFile(stat);
      const auto afterName = fields.rfind(')');
      if (afterName != std::string::npos && fields.compare(afterName, 3, ") S") == 0) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  void signal(int number) const { kill(pid_, number); }

  // The raw wait status, or -1 when the program did not end in time.
  int waitForEnd() {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (std::chrono::steady_clock::now() < end) {
      int raw = 0;
      const pid_t ended = waitpid(pid_, &raw, WNOHANG);
      if (ended == pid_) {
        pid_ = -1;
        return raw;
      }
      std::this_thread::sleep_for(1ms);
    }
    return -1;
  }

  std::string output;

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
};

struct Where {
  const char* name;
  const char* typed;     // what the test writes into the pipe first
  const char* shown;     // what standard output shows once the program has got there
  bool waitForTheBlock;  // whether the program still has to get to its read after that
};

TEST(SignalsEndToEnd, EndTheRunDuringABlockedReadOfAPipe) {
  const Where places[] = {
      // The echo comes before the first frame; the read of the first poll blocks after it.
      {"the first poll", "", "hello\r\n", true},
      // The credit line is shown just before the read of the key that answers it.
      {"the key after the credit line", "?", "Sia programa parase Kantrupas\r\n", false},
  };
  for (const Where& where : places) {
    for (const auto& [number, status] :
         {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
      SCOPED_TRACE(std::string(where.name) + ", signal " + std::to_string(number));
      TemporaryDirectory dir;
      PipedSmear smear({"--headless", "--stdout", "stream", "--trace", dir.file("t.tsv"),
                        "--screenshot", dir.file("s.png")},
                       {"NO87=hello"}, dir.file("err"));
      ASSERT_TRUE(smear.started());
      ASSERT_TRUE(smear.type(where.typed));
      ASSERT_TRUE(smear.waitForOutput(where.shown)) << smear.output;
      if (where.waitForTheBlock) {
        ASSERT_TRUE(smear.waitUntilBlocked());
      }
      smear.signal(number);
      const int raw = smear.waitForEnd();
      ASSERT_NE(raw, -1) << "the program did not end";
      ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
      EXPECT_EQ(WEXITSTATUS(raw), status) << readFile(dir.file("err"));
      const std::string trace = readFile(dir.file("t.tsv"));
      EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1);
      EXPECT_TRUE(std::filesystem::exists(dir.file("s.png")));
    }
  }
}

}  // namespace
