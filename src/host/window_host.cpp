#include "host/window_host.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "host/common_host.h"
#include "host/png_writer.h"
#include "host/screen_image.h"
#include "host/window_display.h"
#include "host/window_keyboard.h"
#include "host/window_pacing.h"
#include "platform/interrupts.h"
#include "platform/keyboard_bios.h"
#include "platform/pc.h"
#include "runtime/exit_status.h"
#include "runtime/startup.h"

namespace host {
namespace {

using namespace std::chrono_literals;

constexpr PaceClock::duration kPresentInterval = std::chrono::microseconds(16667);  // 60 a second
constexpr PaceClock::duration kEventInterval = 4ms;
// Waits give the program back control this often, so that SIGINT and SIGTERM are acted on.
constexpr int kWaitSliceMilliseconds = 100;
constexpr double kFastestCap = 10'000'000;

// The program in a window: keys from the keyboard and the key script, the picture presented
// about 60 times a second from inside the polls, the frame rate kept by waiting in them.
class WindowHost final : public CommonHost {
 public:
  WindowHost(const Options& options, RunFiles& files, WindowDisplay& display)
      : CommonHost(options, files),
        display_(display),
        pacer_(options.framesPerSecond, PaceClock::now()),
        nextPresent_(PaceClock::now()),
        nextEvents_(PaceClock::now()) {}

  void keyboardPoll() override {
    script_.deliverDue(++polls_);
    if (++pollsSinceLook_ < pacer_.pollsPerLook()) return;
    lookAround();
  }

  bool waitForKey() override {
    if (script_.deliverNext()) return true;
    handleEvents();
    if (closed_) return false;
    // Only what changed is sent, so while the program waits this costs next to nothing.
    display_.present(platform::pc.vga);
    // Return with a key, or after a slice so that the program can look at its interrupts.
    SDL_Event event;
    if (!closed_ && SDL_WaitEventTimeout(&event, kWaitSliceMilliseconds) != 0) {
      handle(event);
      handleEvents();
    }
    if (display_.needsRedraw()) display_.present(platform::pc.vga);
    return !closed_;
  }

 private:
  // The slow path of the poll, about once a millisecond of drawing.
  void lookAround() {
    PaceClock::time_point now = PaceClock::now();
    const PaceClock::time_point due = pacer_.framesDrawn(pollsSinceLook_, now);
    pollsSinceLook_ = 0;
    serviceWindow(now);
    while (!closed_ && now < due) {
      std::this_thread::sleep_until(std::min({due, nextPresent_, now + kEventInterval}));
      now = PaceClock::now();
      serviceWindow(now);
    }
    if (paused_) {
      waitOutPause();
      now = PaceClock::now();
      pacer_.restart(now);
    }
    if (closed_) runtime::endAtEndOfInput();
    pacer_.drawingResumes(now);
  }

  void serviceWindow(PaceClock::time_point now) {
    if (now >= nextEvents_) {
      handleEvents();
      nextEvents_ = now + kEventInterval;
    }
    if (now >= nextPresent_ || display_.needsRedraw()) {
      if (display_.visible()) display_.present(platform::pc.vga);
      nextPresent_ += kPresentInterval;
      if (nextPresent_ <= now) nextPresent_ = now + kPresentInterval;
    }
  }

  // Pause holds the program until the next key, which it never sees.
  void waitOutPause() {
    while (paused_ && !closed_ && platform::interrupts::pendingTerminationSignal() == 0) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, kWaitSliceMilliseconds) != 0) handle(event);
      handleEvents();
      if (display_.needsRedraw()) display_.present(platform::pc.vga);
    }
  }

  void handleEvents() {
    if (display_.gone()) {
      windowGone();
      return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
    typeWaiting();
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        display_.windowEvent(event.window);
        break;
      case SDL_KEYDOWN:
        typeWaiting();
        if (paused_ && !isModifierKey(event.key.keysym.scancode)) {
          paused_ = false;
          keys_.swallowLastKey();
          break;
        }
        keyPressed(keys_.keyDown(event.key));
        break;
      case SDL_TEXTINPUT:
        for (std::uint16_t code : keys_.textInput(event.text.text)) type(code);
        break;
      default:
        typeWaiting();
        break;
    }
  }

  // Like closing it, but say so when the whole display went.
  void windowGone() {
    if (!closed_ && display_.lost()) std::fprintf(stderr, "smear: the display went away\n");
    closed_ = true;
  }

  void typeWaiting() {
    if (const auto code = keys_.takeWaiting()) type(*code);
  }

  void type(std::uint16_t code) { platform::keyboardBios::typeKey(code); }

  void keyPressed(const KeyPress& press) {
    if (press.code) type(*press.code);
    switch (press.command) {
      case HostCommand::None:
        break;
      case HostCommand::ToggleFullscreen:
        display_.toggleFullscreen();
        break;
      case HostCommand::Pause:
        paused_ = true;
        break;
      case HostCommand::Screenshot:
        writeScreenshot();
        pacer_.restart(PaceClock::now());
        break;
      case HostCommand::Faster:
        changeRate(pacer_.rate() * 2);
        break;
      case HostCommand::Slower:
        changeRate(pacer_.rate() > 0              ? pacer_.rate() / 2
                   : options_.framesPerSecond > 0 ? options_.framesPerSecond
                                                  : 1000);
        break;
    }
  }

  void changeRate(double rate) {
    if (rate == 0 || rate > kFastestCap) rate = 0;
    if (rate > 0 && rate < 1) rate = 1;
    pacer_.setRate(rate, PaceClock::now());
    if (rate > 0) {
      std::fprintf(stderr, "smear: %.0f frames a second\n", rate);
    } else {
      std::fprintf(stderr, "smear: as many frames a second as this machine draws\n");
    }
  }

  void writeScreenshot() {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string name;
    for (int n = 1;; ++n) {
      name = "smear-" + std::to_string(n) + ".png";
      if (!fs::exists(name, error)) break;
    }
    const std::string failure = writeIndexedPng(captureScreen(platform::pc.vga), name);
    if (failure.empty()) {
      std::fprintf(stderr, "smear: screenshot written to %s\n", fs::absolute(name, error).c_str());
    } else {
      std::fprintf(stderr, "smear: no screenshot: %s\n", failure.c_str());
    }
  }

  WindowDisplay& display_;
  KeyTranslator keys_;
  FramePacer pacer_;
  std::uint64_t pollsSinceLook_ = 0;
  PaceClock::time_point nextPresent_, nextEvents_;
  bool closed_ = false;
  bool paused_ = false;
};

}  // namespace

int runInWindow(const Options& options, RunFiles& files) {
  std::string problem;
  std::unique_ptr<WindowDisplay> display = WindowDisplay::open(options, problem);
  if (!display) {
    std::fprintf(stderr, "smear: %s\n", problem.c_str());
    return runtime::kExitHostFailure;
  }
  WindowHost host(options, files, *display);
  const int status = runProgram(options, host);
  // The screen as the program left it (the text screen), unless the window is gone.
  if (!display->gone()) display->present(platform::pc.vga);
  return status;
}

}  // namespace host
