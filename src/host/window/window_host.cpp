#include "host/window/window_host.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/output/png_writer.h"
#include "host/posix/signal_wait.h"
#include "host/recording/toggled_recording.h"
#include "host/run/common_host.h"
#include "host/run/run_program.h"
#include "host/shared/frame_pacer.h"
#include "host/shared/screen_image.h"
#include "host/shared/speed_words.h"
#include "host/window/window_display.h"
#include "host/window/window_keyboard.h"
#include "host/window/window_title.h"
#include "platform/interrupts.h"
#include "platform/keyboard_bios.h"
#include "platform/pc.h"
#include "program/exit_status.h"

namespace host {
namespace {

using namespace std::chrono_literals;

constexpr PaceClock::duration kPresentInterval = std::chrono::microseconds(16667);  // 60 a second
constexpr PaceClock::duration kEventInterval = 4ms;
// Waits give the program back control this often, though events and termination requests
// end them at once.
constexpr PaceClock::duration kWaitSlice = 100ms;
constexpr double kFastestCap = 10'000'000;
constexpr PaceClock::duration kNoticeTime = 4s;

// The program in a window: keys from the keyboard and the key script, the picture presented
// about 60 times a second from inside the polls, the frame rate kept by waiting in them.
class WindowHost final : public CommonHost {
 public:
  WindowHost(const Options& options, RunFiles& files, WindowDisplay& display)
      : CommonHost(options, files),
        display_(display),
        pacer_(options.framesPerSecond, PaceClock::now()),
        recording_(options.framesPerImage, options.recordingFormat()),
        nextPresent_(PaceClock::now()),
        nextEvents_(PaceClock::now()) {}

  bool keyboardPoll() override {
    // Each poll follows a frame: the key's recording counts them here, so that the program
    // makes no record of its frames for a recording that may never start.
    if (recording_.active()) recordFrame();
    script_.deliverDue(++polls_);
    if (++pollsSinceLook_ < pacer_.pollsPerLook()) return true;
    return lookAround();
  }

  bool waitForKey() override {
    if (script_.deliverNext()) return true;
    handleEvents();
    if (closed_) return false;
    // Only what changed is sent, so while the program waits this costs next to nothing.
    display_.present(platform::pc.vga);
    // Return with a key, after a slice, or at once for a termination request.
    if (!keyTyped()) {
      waitForEvents(PaceClock::now() + kWaitSlice);
      handleEvents();
    }
    if (display_.needsRedraw()) display_.present(platform::pc.vga);
    return !closed_;
  }

  void recordFrame() {
    if (const std::string failure = recording_.frameDrawn(platform::pc.vga); !failure.empty()) {
      showNotice(failure);
    }
  }

  // The screen at the ending is a recording's last image.
  void endingBegins() override {
    CommonHost::endingBegins();
    recording_.stop(platform::pc.vga);
  }

  void finish() override {
    recording_.stop(platform::pc.vga);
    CommonHost::finish();
  }

 protected:
  // The program reads its redirected standard input, which may not come for a long time (`sleep
  // 30 | smear`): the window is served meanwhile, and closing it ends the input.
  bool waitForStandardInput() override {
    for (;;) {
      handleEvents();
      if (closed_) return false;
      // What the program drew before it came to read (the credit line); cheap when nothing
      // changed.
      display_.present(platform::pc.vga);
      // Paused, the program takes nothing in: only the window is watched.
      const Woken woken = waitForEvents(PaceClock::now() + kWaitSlice, paused_ ? -1 : 0);
      if (woken.interrupted) return false;
      if (woken.input) return true;
    }
  }

 private:
  struct Woken {
    bool input = false;        // the descriptor given can be read
    bool interrupted = false;  // a termination request is pending
  };

  // Wait until the window has events, `input` (unless -1) can be read, a termination request
  // arrives, or `deadline` comes.
  Woken waitForEvents(PaceClock::time_point deadline, int input = -1) {
    Woken woken;
    if (display_.gone()) return woken;  // the next look at the events says so
    // What the connection has read already is in SDL's queue after this, and would not make
    // the descriptor readable.
    SDL_PumpEvents();
    auto timeout = std::max(deadline - PaceClock::now(), PaceClock::duration::zero());
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) timeout = PaceClock::duration::zero();
    pollfd fds[2];
    int count = 0, inputAt = -1;
    if (const int events = display_.eventDescriptor(); events >= 0) {
      fds[count++] = pollfd{events, POLLIN, 0};
    } else {
      timeout = std::min<PaceClock::duration>(timeout, kEventInterval);  // only looking tells
    }
    if (input >= 0) {
      inputAt = count;
      fds[count++] = pollfd{input, POLLIN, 0};
    }
    woken.interrupted = waitForInput(fds, count, timeout) == WaitOutcome::Interrupted;
    woken.input = inputAt >= 0 && fds[inputAt].revents != 0;
    return woken;
  }

  static bool keyTyped() { return platform::keyboardBios::waitingCount() > 0; }

  // The slow path of the poll, about once a millisecond of drawing. False once the window is
  // closed: the program's input has ended.
  bool lookAround() {
    PaceClock::time_point now = PaceClock::now();
    const PaceClock::time_point due = pacer_.framesDrawn(pollsSinceLook_, now);
    pollsSinceLook_ = 0;
    serviceWindow(now);
    // The frame's time is waited out, but a key typed meanwhile goes to the program at once,
    // whatever the rate, and so does a termination request.
    while (!closed_ && now < due && !keyTyped()) {
      const Woken woken = waitForEvents(std::min(due, nextPresent_));
      if (woken.interrupted) break;
      handleEvents();
      now = PaceClock::now();
      serviceWindow(now);
    }
    if (paused_) {
      waitOutPause();
      now = PaceClock::now();
      pacer_.restart(now);
    }
    if (closed_ || outputFailed()) return false;
    pacer_.drawingResumes(now);
    return true;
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
      waitForEvents(PaceClock::now() + kWaitSlice);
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
    refreshTitle();
  }

  // The title shows the state: the speed once it was changed, a pause, a notice for a while.
  void refreshTitle() {
    if (!notice_.empty() && PaceClock::now() >= noticeEnds_) notice_.clear();
    WindowTitleState state;
    state.paused = paused_;
    if (rateChanged_) state.rate = pacer_.rate();
    if (recording_.active()) state.recording = recording_.name();
    state.notice = notice_;
    std::string title = windowTitle(state);
    if (title == shownTitle_) return;
    display_.setTitle(title);
    shownTitle_ = std::move(title);
  }

  void showNotice(std::string notice) {
    notice_ = std::move(notice);
    noticeEnds_ = PaceClock::now() + kNoticeTime;
    refreshTitle();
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
      case SDL_SYSWMEVENT:
        display_.systemEvent(*event.syswm.msg);
        break;
      default:
        typeWaiting();
        break;
    }
  }

  // Like closing it, but when the whole display went the run has failed: the end says so.
  void windowGone() {
    if (!closed_ && display_.lost()) noteFailure("the display went away");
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
        refreshTitle();
        break;
      case HostCommand::Screenshot:
        writeScreenshot();
        pacer_.restart(PaceClock::now());
        break;
      case HostCommand::Faster:
        changeRate(pacer_.rate() * 2);
        break;
      case HostCommand::Record:
        if (const std::string notice =
                recording_.active() ? recording_.stop(platform::pc.vga) : recording_.start();
            !notice.empty()) {
          showNotice(notice);
        }
        refreshTitle();
        pacer_.restart(PaceClock::now());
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
    rateChanged_ = true;
    std::fprintf(stderr, "smear: %s\n", rateSentence(rate).c_str());
    refreshTitle();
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
      showNotice("saved " + name);
    } else {
      std::fprintf(stderr, "smear: no screenshot: %s\n", failure.c_str());
      showNotice("no screenshot: " + failure);
    }
  }

  WindowDisplay& display_;
  KeyTranslator keys_;
  FramePacer pacer_;
  ToggledRecording recording_;
  std::uint64_t pollsSinceLook_ = 0;
  PaceClock::time_point nextPresent_, nextEvents_;
  bool closed_ = false;
  bool paused_ = false;
  bool rateChanged_ = false;
  std::string notice_;
  PaceClock::time_point noticeEnds_;
  std::string shownTitle_ = "smear";
};

}  // namespace

int runInWindow(const Options& options, RunFiles& files, const NoWindow& noWindow) {
  std::string problem;
  std::unique_ptr<WindowDisplay> display = options.drawsIntoGivenWindow()
                                               ? WindowDisplay::adopt(options, problem)
                                               : WindowDisplay::open(options, problem);
  // A window given by a screen saver is never traded for another way to show the picture.
  if (!display && noWindow && !options.drawsIntoGivenWindow()) return noWindow(problem);
  if (!display) {
    std::fprintf(stderr, "smear: %s\n", problem.c_str());
    return program::kExitHostFailure;
  }
  WindowHost host(options, files, *display);
  const int status = runProgram(options, host);
  // The screen as the program left it (the text screen), unless the window is gone. A given
  // window keeps the last picture, as the screen saver that owns it expects of a hack.
  if (!display->gone() && !options.drawsIntoGivenWindow()) display->present(platform::pc.vga);
  return status;
}

}  // namespace host
