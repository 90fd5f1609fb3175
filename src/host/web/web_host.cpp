#include "host/web/web_host.h"

#include "errors/run_time_errors.h"
#include "host/shared/screen_image.h"
#include "platform/keyboard_bios.h"
#include "platform/pc.h"
#include "program/exit_status.h"
#include "program/machine_reset.h"
#include "program/program_termination.h"
#include "program/startup.h"

namespace host::web {
namespace {

using namespace std::chrono_literals;

// Drawing gives the browser its turn at least this often, so that the page stays live and the
// canvas is drawn about every animation frame even with no cap on the speed.
constexpr PaceClock::duration kLongestDrawing = 12ms;
constexpr double kFastestCap = 10'000'000;
// The speed a run starts at when the one asked for waits for the user's answer.
constexpr double kCalmStart = 1000;

bool keyTyped() {
  return platform::keyboardBios::waitingCount() > 0;
}

}  // namespace

WebHost::WebHost(Page& page, FlashGuard& guard, WebRun run)
    : page_(page),
      guard_(guard),
      script_(std::move(run.keys)),
      askedFramesPerSecond_(run.framesPerSecond),
      pacer_(guard.allows(run.framesPerSecond)          ? run.framesPerSecond
             : guard.allows(run.defaultFramesPerSecond) ? run.defaultFramesPerSecond
                                                        : kCalmStart,
             now()),
      defaultFramesPerSecond_(run.defaultFramesPerSecond),
      startPaused_(run.startPaused),
      lastYield_(now()) {}

PaceClock::time_point WebHost::now() {
  const std::chrono::duration<double, std::milli> since(page_.milliseconds());
  return PaceClock::time_point(std::chrono::duration_cast<PaceClock::duration>(since));
}

int WebHost::run() {
  platform::MachineConfig machine;  // the console on both handles, no environment
  program::resetMachine(machine, this);
  canvas_.forget();
  page_.showSpeed(pacer_.rate(), paused_);
  page_.showState("running");
  if (askedFramesPerSecond_ != pacer_.rate()) {
    changeRate(askedFramesPerSecond_);
  } else {
    page_.askToConfirmSpeed(guard_.waiting);
  }
  int status = program::kExitNormal;
  try {
    pacer_.restart(now());
    lastYield_ = now();
    program::startProgram();
  } catch (const program::ProgramTermination& end) {
    status = end.exitStatus;
  }
  // The screen as the program left it (the text screen).
  present();
  page_.showFrames(polls_);
  return status;
}

void WebHost::waitForRunAgain() {
  runAgain_ = false;
  while (!runAgain_) {
    page_.waitForEvent();
    takeEvents();
  }
}

bool WebHost::keyboardPoll() {
  script_.deliverDue(++polls_);
  if (startPaused_ && polls_ == 1) [[unlikely]] {
    // Held at the first frame, which is shown: the picture stands still until asked to go on.
    startPaused_ = false;
    present();
    page_.showFrames(polls_);
    setPaused(true);
    lookAround();
    return true;
  }
  if (++pollsSinceLook_ >= pacer_.pollsPerLook()) lookAround();
  return true;
}

// The slow path of the poll, about once a millisecond of drawing.
void WebHost::lookAround() {
  PaceClock::time_point t = now();
  const PaceClock::time_point due = pacer_.framesDrawn(pollsSinceLook_, t);
  pollsSinceLook_ = 0;
  takeEvents();
  if (t - lastYield_ >= kLongestDrawing) {
    yieldToBrowser();
    t = now();
  }
  // Ahead of the speed: the browser has its turns until the next frame is due, though a key
  // typed meanwhile goes to the program at once.
  while (!paused_ && t < due && !keyTyped()) {
    yieldToBrowser();
    t = now();
  }
  if (paused_) {
    waitOutPause();
    t = now();
    pacer_.restart(t);
  }
  pacer_.drawingResumes(t);
}

void WebHost::yieldToBrowser() {
  present();
  page_.showFrames(polls_);
  page_.nextAnimationFrame();
  lastYield_ = now();
  takeEvents();
}

// Only what changed since the canvas was last drawn, and nothing when nothing did: the page
// then has nothing to draw either.
void WebHost::present() {
  if (const auto changed = canvas_.update(platform::pc.vga)) {
    page_.present(canvas_.rgba().data(), *changed);
  }
}

bool WebHost::waitForKey() {
  if (script_.deliverNext()) return true;
  takeEvents();
  if (keyTyped()) return true;
  present();
  page_.showFrames(polls_);
  page_.showState("waiting");
  while (!keyTyped()) {
    page_.waitForEvent();
    takeEvents();
  }
  page_.showState("running");
  pacer_.restart(now());
  lastYield_ = now();
  return true;
}

void WebHost::waitOutPause() {
  present();
  page_.showFrames(polls_);
  while (paused_) {
    page_.waitForEvent();
    takeEvents();
  }
  lastYield_ = now();
}

void WebHost::takeEvents() {
  while (const auto event = page_.takeEvent()) handle(*event);
}

void WebHost::handle(const PageEvent& event) {
  switch (event.kind) {
    case PageEvent::Kind::Key:
      keyPressed(event.key);
      break;
    case PageEvent::Kind::Faster:
      changeRate(pacer_.rate() * 2);
      break;
    case PageEvent::Kind::Slower:
      changeRate(pacer_.rate() > 0             ? pacer_.rate() / 2
                 : defaultFramesPerSecond_ > 0 ? defaultFramesPerSecond_
                                               : 1000);
      break;
    case PageEvent::Kind::Uncapped:
      changeRate(0);
      break;
    case PageEvent::Kind::Pause:
      setPaused(!paused_);
      break;
    case PageEvent::Kind::RunAgain:
      runAgain_ = true;
      break;
    case PageEvent::Kind::ConfirmSpeed:
      guard_.confirm();
      if (const auto waiting = guard_.waiting) changeRate(*waiting);
      break;
    case PageEvent::Kind::KeepSpeed:
      guard_.waiting.reset();
      page_.askToConfirmSpeed(std::nullopt);
      break;
  }
}

void WebHost::keyPressed(const BrowserKey& key) {
  // Pause holds the program until the next key, which it never sees.
  if (paused_) {
    if (!isModifierKey(key.code) && key.key != "AltGraph") setPaused(false);
    return;
  }
  const PageKeyPress press = translateBrowserKey(key);
  if (press.code) platform::keyboardBios::typeKey(*press.code);
  switch (press.command) {
    case PageCommand::None:
      break;
    case PageCommand::ToggleFullscreen:
      page_.toggleFullscreen();
      break;
    case PageCommand::Pause:
      setPaused(true);
      break;
    case PageCommand::Screenshot:
      present();
      page_.saveScreenshot();
      break;
    case PageCommand::Faster:
      handle(PageEvent{PageEvent::Kind::Faster, {}});
      break;
    case PageCommand::Slower:
      handle(PageEvent{PageEvent::Kind::Slower, {}});
      break;
  }
}

void WebHost::setPaused(bool paused) {
  paused_ = paused;
  page_.showSpeed(pacer_.rate(), paused_);
}

void WebHost::changeRate(double framesPerSecond) {
  if (framesPerSecond == 0 || framesPerSecond > kFastestCap) framesPerSecond = 0;
  if (framesPerSecond > 0 && framesPerSecond < 1) framesPerSecond = 1;
  // A speed that flashes waits for the user's answer, the speed staying as it is meanwhile;
  // any other speed withdraws the question.
  if (!guard_.allows(framesPerSecond)) {
    guard_.waiting = framesPerSecond;
    page_.askToConfirmSpeed(framesPerSecond);
    return;
  }
  if (guard_.waiting) {
    guard_.waiting.reset();
    page_.askToConfirmSpeed(std::nullopt);
  }
  pacer_.setRate(framesPerSecond, now());
  page_.showSpeed(pacer_.rate(), paused_);
}

void WebHost::writeStandardOutput(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) consoleLine(bytes[i]);
}

void WebHost::consoleOutput(std::uint8_t byte) {
  consoleLine(byte);
}

// What the program writes goes, line by line, to the browser's console, as the other hosts
// copy it to a terminal: a person who looks there sees why it stopped.
void WebHost::consoleLine(std::uint8_t byte) {
  if (byte == '\r') return;
  if (byte != '\n') {
    consoleText_.push_back(static_cast<char>(byte));
    return;
  }
  if (!consoleText_.empty()) page_.log(consoleText_);
  consoleText_.clear();
}

std::string endInWords(int status) {
  if (status == program::kExitNormal) return "ended: a key was pressed";
  if (status == program::kExitRequiresDos210) {
    return "ended: " + std::string(errors::messageFor(errors::kRequiresDos210));
  }
  if (status == program::kExitStartupOutOfMemory) return "ended: out of memory at the start";
  if (status == program::kExitDosBelow2) return "ended: the DOS version is below 2";
  if (status > 0 && status < 256) {
    return "ended: error " + std::to_string(status) + ", " +
           std::string(errors::messageFor(static_cast<std::uint16_t>(status)));
  }
  return "ended with status " + std::to_string(status);
}

}  // namespace host::web
