// The window on a Wayland compositor that offers no seat (no keyboard, no pointer), where SDL
// before 2.30 crashes in SDL_Init: weston's headless backend is one. Needs weston.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display_lock.h"
#include "run_binary.h"
#include "window_testing.h"

namespace {

namespace fs = std::filesystem;
using window_testing::haveCommand;
using window_testing::haveDisplay;

// Clients look this name up inside XDG_RUNTIME_DIR, so a fixed name does not collide with a
// compositor in another folder.
constexpr const char* kSocket = "smear-test-wayland";

// weston on its headless backend, in a runtime folder of its own, until the object goes.
class SeatlessCompositor {
 public:
  // Forks weston and waits for its socket. Nothing is thrown on failure: the caller has to ask
  // up(), and log() holds what weston wrote.
  SeatlessCompositor() {
    // The runtime folder must be its owner's alone. If that fails, pid_ stays -1, so up() is false
    // and the destructor has nothing to end.
    if (chmod(runtime_.path().c_str(), 0700) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("DISPLAY");
      const std::string log = (runtime_.path() / "weston.log").string();
      // Both streams go to the file log() reads; the second is opened with "a" so that opening it
      // does not empty the file again.
      if (freopen(log.c_str(), "w", stdout) == nullptr ||
          freopen(log.c_str(), "a", stderr) == nullptr) {
        // _exit, not exit: the forked child must not run the test process's exit handlers or flush
        // its copied buffers.
        _exit(126);
      }
      execlp("weston", "weston", "--backend=headless-backend.so", "--no-config",
             (std::string("--socket=") + kSocket).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up once its socket is there.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Only the socket is watched, so a child that failed to start weston shows up as up() being
    // false after the 30 seconds.
    while (!fs::exists(runtime_.path() / kSocket) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Waiting reaps the child and lets weston finish before runtime_, destroyed after this body,
  // goes.
  ~SeatlessCompositor() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would signal and wait for the same process a second time.
  SeatlessCompositor(const SeatlessCompositor&) = delete;
  SeatlessCompositor& operator=(const SeatlessCompositor&) = delete;

  bool up() const { return pid_ > 0 && fs::exists(runtime_.path() / kSocket); }
  std::string log() const { return window_testing::readFile(runtime_.path() / "weston.log"); }
  // The environment, for env(1), that names it.
  std::vector<std::string> naming() const {
    return {"XDG_RUNTIME_DIR=" + runtime_.path().string(),
            std::string("WAYLAND_DISPLAY=") + kSocket};
  }

 private:
  window_testing::TemporaryDirectory runtime_;
  pid_t pid_ = -1;
};

class WaylandWithoutSeat : public testing::Test {
 protected:
  void SetUp() override {
    if (!haveCommand("weston")) {
      // In CI a missing weston is a failure, since a skip there could go unnoticed.
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") {
        FAIL() << "weston is missing (bash scripts/install-dependencies.sh --tests)";
      }
      GTEST_SKIP() << "weston is missing";
    }
    compositor_ = std::make_unique<SeatlessCompositor>();
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(compositor_->up()) << compositor_->log();
  }

  // Asks the SDL library loaded at run time, not the headers compiled against: 2.28.5 gives true,
  // 2.30.0 gives false.
  static bool sdlCrashesThere() {
    SDL_version linked;
    SDL_GetVersion(&linked);
    return SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) < SDL_VERSIONNUM(2, 30, 0);
  }

  std::unique_ptr<SeatlessCompositor> compositor_;
};

// Alone, the compositor is refused, in plain words, where SDL would have crashed.
TEST_F(WaylandWithoutSeat, IsRefusedWithTheReasonNotACrash) {
  if (!sdlCrashesThere()) GTEST_SKIP() << "this SDL shows a window there";
  // env(1) takes its options before the assignments, so -u comes first. Without DISPLAY there is
  // no X display to fall back on.
  std::vector<std::string> environment = {"-u", "DISPLAY"};
  for (const std::string& e : compositor_->naming()) environment.push_back(e);
  const auto result = testing_support::runSmear({"--frames", "100"}, environment);
  EXPECT_EQ(result.status, 3) << result.err;
  SDL_version linked;
  SDL_GetVersion(&linked);
  // Built from the loaded library's version, so the expected message fits whichever older SDL is
  // installed.
  const std::string version = std::to_string(linked.major) + "." + std::to_string(linked.minor) +
                              "." + std::to_string(linked.patch);
  EXPECT_EQ(result.err,
            std::string("smear: cannot open a window: no display: the Wayland display '") +
                kSocket +
                "' that WAYLAND_DISPLAY names offers no seat (no keyboard, no "
                "pointer), on which SDL " +
                version + " would crash; run with --headless to run without one\n");
}

// Even where SDL_VIDEODRIVER puts Wayland first, the window opens on the X display instead.
TEST_F(WaylandWithoutSeat, LeavesTheWindowToTheXDisplay) {
  if (!haveDisplay()) GTEST_SKIP() << "DISPLAY is not set";
  // Held to the end of the test, so it covers the whole run on that display.
  testing_support::DisplayLock lock(window_testing::displayName());
  // DISPLAY stays set here, so the program is told of both displays, with Wayland preferred.
  std::vector<std::string> environment = {"SDL_VIDEODRIVER=wayland,x11"};
  for (const std::string& e : compositor_->naming()) environment.push_back(e);
  const auto result =
      testing_support::runSmear({"--frames", "100", "--stdout", "console"}, environment);
  EXPECT_EQ(result.status, 0) << result.err;
  // Passing over the seatless compositor must leave no message on standard error.
  EXPECT_EQ(result.err, "");
}

}  // namespace
