#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/posix/console_detection.h"
#include "host/posix/signal_wait.h"
#include "host/recording/drawn_since.h"
#include "host/run/run_program.h"
#include "host/shared/frame_pacer.h"
#include "host/shared/speed_words.h"
#include "host/terminal/terminal_changes.h"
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

// About 30 pictures a second at most: smooth enough to watch.
constexpr PaceClock::duration kPresentInterval = std::chrono::microseconds(33333);
// Waits give the program back control this often, though keys and termination requests end
// them at once.
constexpr PaceClock::duration kWaitSlice = 100ms;
// How long a terminal has for each round of queries at the start. Every terminal answers the
// last query of a round at once; one that answers nothing (a serial line) costs this once,
// and one that answers later (busy starting) is heard all the same, late.
constexpr PaceClock::duration kQueryWait = 300ms;
// How long a picture waits for the terminal's answer to the one before; past this the answer
// is taken to be lost.
constexpr PaceClock::duration kAnswerPatience = 1s;
// What the terminal has not taken by the end is given this long before it is dropped.
constexpr int kLastDrainMilliseconds = 200;
constexpr double kFastestCap = 10'000'000;

constexpr std::string_view kClear = "\x1b[0m\x1b[2J";

// What a primary device attributes query that is still to be answered was sent for.
enum class Asked { Round, Picture };

// The program in a terminal: keys from it (and the key script), the picture sent about 30
// times a second from inside the polls when it changed, and only once the terminal has taken
// the one before (it answers the query sent after it; without answers, once it has read it
// all), the frame rate kept as the window keeps it.
class TerminalHost final : public CommonHost {
 public:
  TerminalHost(const Options& options, RunFiles& files, TerminalSession& session, TerminalMode mode)
      : CommonHost(options, files),
        session_(session),
        mode_(mode),
        keysFromTerminal_(handleKindFor(options.stdinChoice, 0) == platform::HandleKind::Console),
        stderrIsTerminal_(isatty(2) == 1),
        probe_(mode, multiplexerOf(std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM")),
               pixelsKnown(TerminalSession::currentSize())),
        pacer_(options.framesPerSecond, PaceClock::now()),
        nextPresent_(PaceClock::now()) {}

  // Ask what the terminal speaks, as far as the mode needs to know, and choose the protocol.
  // Keys typed meanwhile are the program's.
  void startUp() {
    askNextRound();
    session_.drain(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kQueryWait).count()));
    while (!inputEnded_ && !session_.given() &&
           std::find(asked_.begin(), asked_.end(), Asked::Round) != asked_.end()) {
      const PaceClock::time_point now = PaceClock::now();
      if (now >= roundAskedAt_ + kQueryWait) break;
      pollfd input{0, POLLIN, 0};
      if (waitForInput(&input, 1, roundAskedAt_ + kQueryWait - now) == WaitOutcome::Interrupted) {
        break;
      }
      readTerminal(PaceClock::now());
    }
    choosePicture();
    picture_->keepsWhatIsUnder(probe_.answers.xterm());
    size_ = probe_.answers.completed(TerminalSession::currentSize());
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
    if (stderrIsTerminal_ && byte != '\r') held_ += static_cast<char>(byte);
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
      pollfd fds[2] = {{0, POLLIN, 0}, {session_.outputDescriptor(), POLLOUT, 0}};
      const int count = session_.drained() || fds[1].fd < 0 ? 1 : 2;
      const auto wait = std::clamp(presentDue() - PaceClock::now(), PaceClock::duration::zero(),
                                   PaceClock::duration(kWaitSlice));
      if (waitForInput(fds, count, wait) == WaitOutcome::Interrupted) return false;
      if (fds[0].revents != 0) return true;
    }
  }

 private:
  static bool keyTyped() { return platform::keyboardBios::waitingCount() > 0; }

  static bool pixelsKnown(const TerminalSize& size) {
    const TerminalSize bounded = boundedSize(size);
    return bounded.pixelWidth > 0 && bounded.pixelHeight > 0;
  }

  void askNextRound() {
    const std::string queries = probe_.nextRound();
    if (queries.empty()) return;
    session_.send(queries);
    session_.flush();
    asked_.push_back(Asked::Round);
    roundAskedAt_ = PaceClock::now();
  }

  // The protocol from the mode and the answers so far; in auto, a better one when a late
  // answer names it (the terminal was slow to start) replaces character cells.
  void choosePicture() {
    const PictureProtocol protocol = chooseProtocol(
        mode_, probe_.answers, TerminalPicture::environmentSpeaks(PictureProtocol::ITerm2));
    if (picture_ && picture_->protocol() == protocol) return;
    if (picture_ &&
        !(mode_ == TerminalMode::Auto && picture_->protocol() == PictureProtocol::Symbols)) {
      return;
    }
    picture_ = std::make_unique<TerminalPicture>(protocol, probe_.multiplexer());
    session_.leaveWith(picture_->leaving());
    redraw_ = true;
  }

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
      if (waitForTerminal(std::min(due, presentDue()))) break;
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

  // When the next picture can go: at its time, once the terminal has answered for the one
  // before (or kAnswerPatience has passed) and has taken everything sent. Far away while the
  // wait is for the terminal: its answer or its room to write ends the wait.
  PaceClock::time_point presentDue() const {
    if (pictureAsked()) return std::max(nextPresent_, pictureAskedAt_ + kAnswerPatience);
    if (!session_.drained()) return PaceClock::now() + kWaitSlice;
    return nextPresent_;
  }

  bool pictureAsked() const {
    return std::find(asked_.begin(), asked_.end(), Asked::Picture) != asked_.end();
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

  // Everything but the drawing itself: a resize or a resume, the terminal's keys and answers,
  // the picture when it is due.
  void service(PaceClock::time_point now) {
    if (session_.given()) return;
    if (session_.takeResumption()) redraw_ = true;
    if (session_.takeSizeChange()) {
      size_ = probe_.answers.completed(TerminalSession::currentSize());
      redraw_ = true;
    }
    readTerminal(now);
    session_.flush();
    if (now >= presentDue() || redraw_) present();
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
    if (probe_.answers.note(event)) {
      answered(event);
      return;
    }
    if (!picture_) {
      early_.push_back(event);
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

 public:
  // Keys typed while the terminal was asked, which are the program's once it runs.
  void deliverEarlyKeys() {
    std::vector<TerminalEvent> early;
    early.swap(early_);
    for (const TerminalEvent& event : early) act(event);
  }

 private:
  // An answer, however late: the device attributes end what was asked first (a round of
  // queries, or a picture's wait), and any answer may tell a size or a better protocol.
  void answered(const TerminalEvent& event) {
    if (event.kind == TerminalEvent::Kind::DeviceAttributes) {
      // The terminal answers: from now on each picture waits for the answer for the one before.
      answering_ = true;
      if (!asked_.empty()) {
        const Asked what = asked_.front();
        asked_.pop_front();
        if (what == Asked::Round) askNextRound();
      }
    }
    if (!picture_) return;
    choosePicture();
    picture_->keepsWhatIsUnder(probe_.answers.xterm());
    // The size it tells counts from now.
    const TerminalSize size = probe_.answers.completed(TerminalSession::currentSize());
    if (!(size == size_)) {
      size_ = size;
      redraw_ = true;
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

  // Send what changed on the screen, once the terminal has taken the picture before: a slow
  // link or a busy terminal gets fewer pictures, never a queue of old ones, and its keys
  // still come in meanwhile.
  void present() {
    if (session_.given() || !picture_ || !session_.flush()) return;
    const PaceClock::time_point now = PaceClock::now();
    if (pictureAsked()) {
      if (now < pictureAskedAt_ + kAnswerPatience) return;
      // No answer came: the terminal answers no more, and a picture waits no longer.
      std::erase(asked_, Asked::Picture);
      answering_ = false;
    }
    changes_.take(platform::pc.vga, drawn_.take(platform::pc.vga));
    nextPresent_ = std::max(nextPresent_ + kPresentInterval, now);
    if (!redraw_ && !changes_.any()) return;
    const IndexedImage& image = changes_.picture();
    const std::optional<PictureLayout> layout =
        layoutPicture(picture_->protocol(), size_, image.width, image.height);
    if (!layout) {
      if (layout_ || redraw_) showTooSmall();
      redraw_ = false;
      return;
    }
    if (redraw_ || !layout_ || !(*layout == *layout_)) {
      session_.send(kClear);
      picture_->forget();
      changes_.forget();
      layout_ = layout;
    }
    redraw_ = false;
    const std::string bytes = picture_->draw(changes_, *layout, boundedSize(size_));
    changes_.shown();
    if (bytes.empty()) return;
    session_.send(bytes);
    if (answering_) {
      session_.send(kDeviceAttributesQuery);
      asked_.push_back(Asked::Picture);
      pictureAskedAt_ = now;
    }
    session_.flush();
  }

  // Until the terminal grows, it says why it shows nothing, as much as fits (once: it stays
  // until the next resize).
  void showTooSmall() {
    const TerminalSize size = boundedSize(size_);
    session_.send(kClear);
    const std::vector<std::string> lines = tooSmallLines(size.columns, size.rows);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      session_.send("\x1b[" + std::to_string(i + 1) + ";1H");
      session_.send(lines[i]);
    }
    layout_.reset();
    changes_.forget();
    if (picture_) picture_->forget();
  }

  TerminalSession& session_;
  const TerminalMode mode_;
  const bool keysFromTerminal_;
  const bool stderrIsTerminal_;
  TerminalProbe probe_;
  TerminalDecoder decoder_;
  std::unique_ptr<TerminalPicture> picture_;
  std::vector<TerminalEvent> early_;
  std::deque<Asked> asked_;
  bool answering_ = false;
  PaceClock::time_point roundAskedAt_{};
  PaceClock::time_point pictureAskedAt_{};
  FramePacer pacer_;
  std::uint64_t pollsSinceLook_ = 0;
  PaceClock::time_point nextPresent_;
  TerminalSize size_;
  std::optional<PictureLayout> layout_;
  DrawnSince drawn_;
  PictureChanges changes_;
  bool redraw_ = true;
  bool paused_ = false;
  bool inputEnded_ = false;
  std::string held_;
};

}  // namespace

bool terminalAtHand() {
  return isatty(0) == 1 && isatty(1) == 1;
}

int runInTerminal(const Options& options, RunFiles& files, TerminalMode mode) {
  const TerminalSize size = boundedSize(TerminalSession::currentSize());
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
  TerminalHost host(options, files, *session, mode);
  host.startUp();
  host.deliverEarlyKeys();
  const int status = runProgram(options, host);
  host.giveBack();
  return status;
}

}  // namespace host
