#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/posix/console_detection.h"
#include "host/posix/signal_wait.h"
#include "host/run/run_program.h"
#include "host/shared/frame_pacer.h"
#include "host/shared/screen_image.h"
#include "host/shared/speed_words.h"
#include "host/shared/visible_byte.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_picture.h"
#include "host/terminal/terminal_queries.h"
#include "host/terminal/terminal_session.h"
#include "platform/interrupts.h"
#include "platform/keyboard_bios.h"
#include "platform/pc.h"
#include "program/exit_status.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// About 30 pictures a second: what an SSH link keeps up with, and smooth enough to watch.
constexpr PaceClock::duration kPresentInterval = std::chrono::microseconds(33333);
// Waits give the program back control this often, though keys and termination requests end
// them at once.
constexpr PaceClock::duration kWaitSlice = 100ms;
// How long a terminal has to answer the queries. Every terminal answers the last one at once;
// one that answers nothing (a serial line, a multiplexer that keeps them) costs this once.
constexpr PaceClock::duration kQueryWait = 300ms;
// What the terminal has not taken by the end is given this long before it is dropped.
constexpr int kLastDrainMilliseconds = 200;
constexpr double kFastestCap = 10'000'000;

constexpr std::string_view kClear = "\x1b[0m\x1b[2J";

bool sameImage(const IndexedImage& a, const IndexedImage& b) {
  if (a.width != b.width || a.height != b.height || a.pixels != b.pixels) return false;
  for (std::size_t i = 0; i < a.palette.size(); ++i) {
    if (a.palette[i].red != b.palette[i].red || a.palette[i].green != b.palette[i].green ||
        a.palette[i].blue != b.palette[i].blue) {
      return false;
    }
  }
  return true;
}

// The program in a terminal: keys from it (and the key script), the picture sent about 30
// times a second from inside the polls when it changed, the frame rate kept as the window
// keeps it.
class TerminalHost final : public CommonHost {
 public:
  TerminalHost(const Options& options, RunFiles& files, TerminalSession& session,
               TerminalPicture& picture, TerminalDecoder& decoder, const TerminalAnswers& answers,
               std::vector<TerminalEvent> early)
      : CommonHost(options, files),
        session_(session),
        picture_(picture),
        decoder_(decoder),
        answers_(answers),
        keysFromTerminal_(handleKindFor(options.stdinChoice, 0) == platform::HandleKind::Console),
        stderrIsTerminal_(isatty(2) == 1),
        pacer_(options.framesPerSecond, PaceClock::now()),
        nextPresent_(PaceClock::now()) {
    size_ = answers_.completed(TerminalSession::currentSize());
    for (const TerminalEvent& event : early) act(event);
  }

  bool keyboardPoll() override {
    script_.deliverDue(++polls_);
    if (++pollsSinceLook_ < pacer_.pollsPerLook()) return true;
    return lookAround();
  }

  bool waitForKey() override {
    if (script_.deliverNext()) return true;
    service(PaceClock::now());
    if (inputEnded_) return false;
    // The program waits: what it drew last is to be seen now.
    present();
    if (!keyTyped()) {
      waitForTerminal(PaceClock::now() + kWaitSlice);
      service(PaceClock::now());
    }
    return !inputEnded_;
  }

  void consoleOutput(std::uint8_t byte) override {
    // Shown after the terminal is given back: on the picture it would be torn apart.
    if (stderrIsTerminal_ && byte != '\r') appendVisible(held_, byte);
  }

  void endingBegins() override {
    CommonHost::endingBegins();
    giveBack();
  }

  void finish() override {
    CommonHost::finish();
    giveBack();
  }

  // The terminal as it was, then what was held back for standard error.
  void giveBack() {
    if (!session_.given()) {
      session_.drain(kLastDrainMilliseconds);
      session_.giveBack();
    }
    if (!held_.empty()) {
      std::fwrite(held_.data(), 1, held_.size(), stderr);
      std::fflush(stderr);
      held_.clear();
    }
  }

 protected:
  // Standard input is the terminal read as a stream (--stdin stream): the picture is served
  // while the program waits for its bytes.
  bool waitForStandardInput() override {
    for (;;) {
      service(PaceClock::now());
      present();
      pollfd fds[2] = {{0, POLLIN, 0}, {session_.outputDescriptor(), POLLOUT, 0}};
      const int count = session_.drained() || fds[1].fd < 0 ? 1 : 2;
      if (waitForInput(fds, count, kWaitSlice) == WaitOutcome::Interrupted) return false;
      if (fds[0].revents != 0) return true;
    }
  }

 private:
  static bool keyTyped() { return platform::keyboardBios::waitingCount() > 0; }

  // The slow path of the poll, about once a millisecond of drawing. False once the terminal
  // has gone: the program's input has ended.
  bool lookAround() {
    PaceClock::time_point now = PaceClock::now();
    const PaceClock::time_point due = pacer_.framesDrawn(pollsSinceLook_, now);
    pollsSinceLook_ = 0;
    service(now);
    // The frame's time is waited out, but a key typed meanwhile goes to the program at once,
    // whatever the rate, and so does a termination request.
    while (!inputEnded_ && now < due && !keyTyped()) {
      if (waitForTerminal(std::min(due, nextPresent_))) break;
      now = PaceClock::now();
      service(now);
    }
    if (paused_) {
      waitOutPause();
      now = PaceClock::now();
      pacer_.restart(now);
    }
    if (inputEnded_ || outputFailed()) return false;
    pacer_.drawingResumes(now);
    return true;
  }

  // Wait until the terminal sends something, can take more of the picture, a termination
  // request arrives or `deadline` comes (sooner when an Esc waits to be told apart). True for
  // a termination request.
  bool waitForTerminal(PaceClock::time_point deadline) {
    if (const auto escape = decoder_.deadline()) deadline = std::min(deadline, *escape);
    pollfd fds[2];
    int count = 0;
    if (keysFromTerminal_) fds[count++] = pollfd{0, POLLIN, 0};
    if (!session_.drained() && session_.outputDescriptor() >= 0) {
      fds[count++] = pollfd{session_.outputDescriptor(), POLLOUT, 0};
    }
    const auto timeout = std::max(deadline - PaceClock::now(), PaceClock::duration::zero());
    return waitForInput(fds, count, timeout) == WaitOutcome::Interrupted;
  }

  // Everything but the drawing itself: a resize or a resume, the terminal's keys, the picture
  // when it is due.
  void service(PaceClock::time_point now) {
    if (session_.given()) return;
    if (session_.takeResumption()) redraw_ = true;
    if (session_.takeSizeChange()) {
      size_ = answers_.completed(TerminalSession::currentSize());
      redraw_ = true;
    }
    readTerminal(now);
    session_.flush();
    if (now >= nextPresent_ || redraw_) {
      present();
      nextPresent_ += kPresentInterval;
      if (nextPresent_ <= now) nextPresent_ = now + kPresentInterval;
    }
  }

  void readTerminal(PaceClock::time_point now) {
    if (!keysFromTerminal_ || inputEnded_) return;
    const std::optional<std::string> bytes = session_.read();
    if (!bytes) {
      noteFailure("the terminal went away");
      inputEnded_ = true;
      return;
    }
    decoder_.feed(*bytes, now);
    decoder_.expire(now);
    for (const TerminalEvent& event : decoder_.take()) act(event);
  }

  void act(const TerminalEvent& event) {
    if (answers_.note(event)) {
      // An answer that came late, after the wait for it: the size it tells counts from now.
      const TerminalSize size = answers_.completed(TerminalSession::currentSize());
      if (!(size == size_)) {
        size_ = size;
        redraw_ = true;
      }
      return;
    }
    if (paused_) {
      paused_ = false;  // the key that ends a pause does nothing else
      return;
    }
    switch (event.kind) {
      case TerminalEvent::Kind::Key:
        platform::keyboardBios::typeKey(event.code);
        break;
      case TerminalEvent::Kind::Faster:
        changeRate(pacer_.rate() * 2);
        break;
      case TerminalEvent::Kind::Slower:
        changeRate(pacer_.rate() > 0              ? pacer_.rate() / 2
                   : options_.framesPerSecond > 0 ? options_.framesPerSecond
                                                  : 1000);
        break;
      case TerminalEvent::Kind::Pause:
        paused_ = true;
        break;
      default:
        break;
    }
  }

  void changeRate(double rate) {
    if (rate == 0 || rate > kFastestCap) rate = 0;
    if (rate > 0 && rate < 1) rate = 1;
    pacer_.setRate(rate, PaceClock::now());
    held_ += "smear: " + rateSentence(rate) + "\n";
  }

  // Pause holds the program until the next key, which it never sees.
  void waitOutPause() {
    while (paused_ && !inputEnded_ && platform::interrupts::pendingTerminationSignal() == 0) {
      if (waitForTerminal(PaceClock::now() + kWaitSlice)) break;
      service(PaceClock::now());
    }
  }

  // Send the screen when it changed, and only once the terminal has taken the picture before:
  // a slow link gets fewer pictures, never a queue of old ones.
  void present() {
    if (session_.given() || !session_.flush()) return;
    IndexedImage image = captureScreen(platform::pc.vga);
    if (!redraw_ && sameImage(image, shown_)) return;
    const std::optional<PictureLayout> layout =
        layoutPicture(picture_.protocol(), size_, image.width, image.height);
    if (!layout) {
      if (layout_ || redraw_) showTooSmall();
    } else {
      if (redraw_ || !layout_ || !(*layout == *layout_)) {
        session_.send(kClear);
        picture_.forget();
        layout_ = layout;
      }
      session_.send(picture_.draw(image, *layout));
      session_.flush();
    }
    shown_ = std::move(image);
    redraw_ = false;
  }

  // Until the terminal grows, it says why it shows nothing, as much as fits on its first row
  // (once: it stays until the next resize).
  void showTooSmall() {
    std::string words = "smear: make the terminal larger (at least " +
                        std::to_string(kFewestColumns) + " x " + std::to_string(kFewestRows) + ")";
    words.resize(
        std::min<std::size_t>(words.size(), static_cast<std::size_t>(std::max(size_.columns, 0))));
    session_.send(kClear);
    session_.send("\x1b[H");
    session_.send(words);
    layout_.reset();
  }

  TerminalSession& session_;
  TerminalPicture& picture_;
  TerminalDecoder& decoder_;
  TerminalAnswers answers_;
  const bool keysFromTerminal_;
  const bool stderrIsTerminal_;
  FramePacer pacer_;
  std::uint64_t pollsSinceLook_ = 0;
  PaceClock::time_point nextPresent_;
  TerminalSize size_;
  std::optional<PictureLayout> layout_;
  IndexedImage shown_;
  bool redraw_ = true;
  bool paused_ = false;
  bool inputEnded_ = false;
  std::string held_;
};

// Ask what the terminal speaks, as far as the mode needs to know: the answers, and the keys
// typed meanwhile, which are the program's.
TerminalAnswers askTheTerminal(TerminalSession& session, TerminalMode mode,
                               TerminalDecoder& decoder, std::vector<TerminalEvent>& early) {
  TerminalAnswers answers;
  const TerminalSize size = TerminalSession::currentSize();
  const bool pixelsKnown = size.pixelWidth > 0 && size.pixelHeight > 0;
  if (mode != TerminalMode::Auto && pixelsKnown) return answers;
  session.send(capabilityQueries(!pixelsKnown));
  const PaceClock::time_point end = PaceClock::now() + kQueryWait;
  session.drain(
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kQueryWait).count()));
  for (PaceClock::time_point now = PaceClock::now(); !answers.attributesCame && now < end;
       now = PaceClock::now()) {
    pollfd input{0, POLLIN, 0};
    if (waitForInput(&input, 1, end - now) == WaitOutcome::Interrupted) break;
    const std::optional<std::string> bytes = session.read();
    if (!bytes) break;
    decoder.feed(*bytes, PaceClock::now());
    for (const TerminalEvent& event : decoder.take()) {
      if (!answers.note(event)) early.push_back(event);
    }
  }
  return answers;
}

}  // namespace

bool terminalAtHand() {
  return isatty(0) == 1 && isatty(1) == 1;
}

int runInTerminal(const Options& options, RunFiles& files, TerminalMode mode) {
  const TerminalSize size = TerminalSession::currentSize();
  if (size.columns < kFewestColumns || size.rows < kFewestRows) {
    std::fprintf(stderr,
                 "smear: the terminal is %d x %d cells, too small to show the picture; make it "
                 "at least %d x %d\n",
                 size.columns, size.rows, kFewestColumns, kFewestRows);
    return program::kExitHostFailure;
  }
  std::string problem;
  std::unique_ptr<TerminalSession> session = TerminalSession::take(problem);
  if (!session) {
    std::fprintf(stderr, "smear: cannot use the terminal: %s\n", problem.c_str());
    return program::kExitHostFailure;
  }
  TerminalDecoder decoder;
  std::vector<TerminalEvent> early;
  const TerminalAnswers answers = askTheTerminal(*session, mode, decoder, early);
  TerminalPicture picture(
      chooseProtocol(mode, answers, TerminalPicture::environmentSpeaks(PictureProtocol::ITerm2)));
  session->leaveWith(picture.leaving());
  TerminalHost host(options, files, *session, picture, decoder, answers, std::move(early));
  const int status = runProgram(options, host);
  host.giveBack();
  return status;
}

}  // namespace host
