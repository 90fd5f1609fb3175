#pragma once
// The real binary on an X display, as the window tests meet it: a child process in a
// directory of its own, bounded in time, and its picture read back with ImageMagick.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/font.h"

namespace window_testing {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
// Every wait is bounded: a hung child is killed and the test fails instead of hanging.
constexpr unsigned kChildSeconds = 60;
constexpr int kScreenReadings = 300;

inline bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

inline bool haveCommand(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// Run a helper command, bounded in time; true when it succeeded.
inline bool run(const std::string& command) {
  return std::system(("timeout -s KILL 30 " + command + " > /dev/null 2>&1").c_str()) == 0;
}

inline std::string output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(("timeout -s KILL 30 " + command + " 2> /dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
  }
  return text;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "smear-window-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void onAlarm(int) {}

inline std::string displayName() {
  return std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
}

// Standard input: /dev/null, which counts as the console, or a pipe the test writes into and
// holds open, as `sleep 30 | smear` does.
enum class Input { Console, Pipe };

// The program as a child process in its own directory, killed if it outlives the test.
// `environment` (NAME=value) is added to the test's own.
class Smear {
 public:
  Smear(const std::vector<std::string>& arguments, const fs::path& directory,
        Input input = Input::Console, const std::string& display = displayName(),
        const std::vector<std::string>& environment = {})
      : errors_(directory / "stderr") {
    int pipeEnds[2] = {-1, -1};
    if (input == Input::Pipe && pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      setenv("DISPLAY", display.c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("NO87");
      unsetenv("XSCREENSAVER_WINDOW");
      for (const std::string& variable : environment) {
        const auto equals = variable.find('=');
        setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
      }
      const int in = input == Input::Pipe ? pipeEnds[0] : ::open("/dev/null", O_RDONLY);
      if (input == Input::Pipe) ::close(pipeEnds[1]);
      const int out = ::open((directory / "stdout").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      const int err = ::open(errors_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv;
      std::string binary = SMEAR_BINARY;
      argv.push_back(binary.data());
      std::vector<std::string> copies = arguments;
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(SMEAR_BINARY, argv.data());
      _exit(127);
    }
    if (input == Input::Pipe) {
      ::close(pipeEnds[0]);
      pipe_ = pipeEnds[1];
    }
  }
  Smear(const Smear&) = delete;
  Smear& operator=(const Smear&) = delete;
  ~Smear() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pipe_ >= 0) ::close(pipe_);
  }

  pid_t pid() const { return pid_; }

  // The end of the piped standard input.
  void closeInput() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
  }

  // Bytes into the piped standard input.
  bool type(const std::string& bytes) const {
    std::signal(SIGPIPE, SIG_IGN);  // a program that has ended fails the write, nothing more
    return ::write(pipe_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // The exit status, or -1 when the program did not end in time (it is killed then).
  int waitForExit() {
    struct sigaction action {
    }, previous{};
    action.sa_handler = onAlarm;
    sigaction(SIGALRM, &action, &previous);  // no SA_RESTART: the alarm interrupts the wait
    alarm(kChildSeconds);
    int raw = 0;
    const pid_t ended = waitpid(pid_, &raw, 0);
    alarm(0);
    sigaction(SIGALRM, &previous, nullptr);
    if (ended != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

  std::string errors() const { return readFile(errors_); }

  // The X window of this process, waiting until it is mapped; empty if none comes.
  std::string window() const {
    std::istringstream found(
        output("xdotool search --sync --onlyvisible --pid " + std::to_string(pid_)));
    std::string id;
    found >> id;
    return id;
  }

 private:
  pid_t pid_ = -1;
  int pipe_ = -1;  // the test's end of the piped standard input
  fs::path errors_;
};

// Whether a file appears within the time a child is given.
inline bool waitForFile(const fs::path& path) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// An RGB picture as raw bytes, read through ImageMagick.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) +
           (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

inline Picture readPicture(const std::string& source, const fs::path& scratch, int width,
                           int height) {
  Picture p;
  if (!run(source + " -depth 8 rgb:" + scratch.string())) return p;
  p.rgb = readFile(scratch);
  if (p.rgb.size() != static_cast<std::size_t>(width) * height * 3) return Picture{};
  p.width = width;
  p.height = height;
  return p;
}

// The window's client area as the X screen shows it, scaled back to the VGA's pixels.
inline Picture windowPicture(const std::string& window, const fs::path& directory) {
  return readPicture("import -window " + window + " png:- | convert png:- -sample " +
                         std::to_string(kWidth) + "x" + std::to_string(kHeight) + "!",
                     directory / "window.rgb", kWidth, kHeight);
}

// The credit line: row 1 of the text grid, its glyphs in colour 4 on cells of colour 0.
inline bool showsCreditLine(const Picture& p) {
  static const std::string kCredit = "Sia programa parase Kantrupas";
  if (p.width != kWidth) return false;
  for (std::size_t cell = 0; cell < kCredit.size(); ++cell) {
    const auto& glyph = platform::kFont8x16[static_cast<unsigned char>(kCredit[cell])];
    for (int line = 0; line < 16; ++line) {
      for (int bit = 0; bit < 8; ++bit) {
        const unsigned char* rgb = p.at(static_cast<int>(cell) * 8 + bit, line);
        const bool lit = (glyph[line] >> (7 - bit)) & 1;
        const bool red = rgb[0] == 170 && rgb[1] == 0 && rgb[2] == 0;
        const bool black = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
        if (lit ? !red : !black) return false;
      }
    }
  }
  return true;
}

// Read the window until it shows the credit line; the last reading, or an empty picture.
inline Picture waitForCreditLine(const std::string& window, const fs::path& directory) {
  for (int reading = 0; reading < kScreenReadings; ++reading) {
    Picture p = windowPicture(window, directory);
    if (showsCreditLine(p)) return p;
  }
  return Picture{};
}

}  // namespace window_testing
