#include "host/web/web_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/shared/screen_image.h"
#include "host/web/canvas_pixels.h"
#include "platform/key_names.h"
#include "platform/pc.h"

namespace {

using host::ScriptedKey;
using host::web::BrowserKey;
using host::web::PageEvent;

// A page with nothing behind it: its clock moves only when the browser has its turn (an
// animation frame is 1/60 s), and what the host shows is recorded.
class FakePage : public host::web::Page {
 public:
  double clock = 0;
  int animationFrames = 0;
  int presents = 0;
  std::vector<std::uint8_t> canvas;
  std::vector<host::web::CanvasBox> boxes;
  std::vector<std::optional<double>> questions;  // the speeds asked about, nothing: withdrawn
  bool lessMotion = false;
  std::uint64_t frames = 0;
  // Speeds in the order shown, with -1 recorded in place of the number while paused.
  std::vector<double> speeds;
  std::vector<std::string> states;
  std::vector<std::string> lines;
  int fullscreenToggles = 0;
  int screenshots = 0;
  std::deque<PageEvent> events;
  // What the user does while the browser has its turn (the argument counts the turns).
  std::function<void(int)> onAnimationFrame;
  std::function<void()> onWait;

  double milliseconds() override { return clock; }
  void present(const std::uint8_t* rgba, const host::web::CanvasBox& changed) override {
    ++presents;
    canvas.assign(rgba, rgba + host::web::kCanvasWidth * host::web::kCanvasHeight * 4);
    boxes.push_back(changed);
  }
  void showFrames(std::uint64_t count) override { frames = count; }
  void showSpeed(double framesPerSecond, bool paused) override {
    speeds.push_back(paused ? -1 : framesPerSecond);
  }
  void askToConfirmSpeed(std::optional<double> framesPerSecond) override {
    questions.push_back(framesPerSecond);
  }
  void showState(std::string_view state) override { states.emplace_back(state); }
  void showEnd(int, std::string_view, bool) override {}
  void showMessage(std::string_view) override {}
  void log(std::string_view line) override { lines.emplace_back(line); }
  void toggleFullscreen() override { ++fullscreenToggles; }
  void saveScreenshot() override { ++screenshots; }
  bool prefersLessMotion() override { return lessMotion; }
  std::optional<PageEvent> takeEvent() override {
    if (events.empty()) return std::nullopt;
    PageEvent e = events.front();
    events.pop_front();
    return e;
  }
  void nextAnimationFrame() override {
    clock += 1000.0 / 60;
    ++animationFrames;
    if (onAnimationFrame) onAnimationFrame(animationFrames);
  }
  void waitForEvent() override {
    clock += 1000.0 / 60;
    if (events.empty() && onWait) onWait();
    // A wait that nothing would end: end the program instead of hanging the test.
    if (events.empty()) {
      ADD_FAILURE() << "the host waits for an event that never comes";
      events.push_back(key("Escape", "Escape"));
    }
  }

  static PageEvent key(std::string code, std::string character) {
    PageEvent e;
    e.kind = PageEvent::Kind::Key;
    e.key.code = std::move(code);
    e.key.key = std::move(character);
    return e;
  }
  static PageEvent control(PageEvent::Kind kind) {
    PageEvent e;
    e.kind = kind;
    return e;
  }
};

std::uint16_t code(const char* name) {
  // The result is dereferenced unchecked, so the name must be one that keyCodeForName knows.
  return *platform::keyCodeForName(name);
}

using host::web::FlashGuard;
using host::web::WebHost;
using host::web::WebRun;

// A guard whose question the user has answered: every speed takes effect.
FlashGuard confirmedGuard() {
  FlashGuard guard;
  guard.confirm();
  return guard;
}

WebRun runWith(std::vector<ScriptedKey> keys, double framesPerSecond,
               double defaultFramesPerSecond = 1000) {
  return WebRun{std::move(keys), framesPerSecond, defaultFramesPerSecond};
}

TEST(WebHostTest, AKeyScriptEndsTheProgramAndTheCanvasShowsTheTextScreen) {
  FakePage page;
  FlashGuard guard = confirmedGuard();
  WebHost host(page, guard, runWith({{5, code("Esc")}}, 0));
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(page.frames, 5u);
  EXPECT_EQ(page.states, std::vector<std::string>{"running"});
  std::vector<std::uint8_t> expected;
  host::web::toCanvasPixels(host::captureScreen(platform::pc.vga), expected);
  EXPECT_EQ(platform::pc.vga.biosMode, 0x03);
  EXPECT_EQ(page.canvas, expected);
}

TEST(WebHostTest, WaitingForAKeyShowsThePictureAndTheState) {
  FakePage page;
  std::vector<std::uint8_t> shownWhileWaiting, expected;
  page.onWait = [&] {
    shownWhileWaiting = page.canvas;
    host::web::toCanvasPixels(host::captureScreen(platform::pc.vga), expected);
    page.events.push_back(FakePage::key("KeyX", "x"));
  };
  FlashGuard guard = confirmedGuard();
  WebHost host(page, guard, runWith({{20, code("?")}}, 0));
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(page.states, (std::vector<std::string>{"running", "waiting", "running"}));
  ASSERT_FALSE(shownWhileWaiting.empty());
  EXPECT_EQ(shownWhileWaiting, expected);  // the picture with the credit line
  EXPECT_EQ(page.frames, 20u);
}

TEST(WebHostTest, TheSpeedIsKeptByTheBrowsersAnimationFrames) {
  // At 1,000 frames a second, 1,000 frames take a second of the page's clock; with no cap they
  // take none, since drawing costs no time here.
  FlashGuard guard = confirmedGuard();
  FakePage capped;
  WebHost atDefault(capped, guard, runWith({{1000, code("Esc")}}, 1000));
  EXPECT_EQ(atDefault.run(), 0);
  EXPECT_NEAR(capped.clock, 1000, 40);

  FakePage uncapped;
  WebHost flatOut(uncapped, guard, runWith({{1000, code("Esc")}}, 0));
  EXPECT_EQ(flatOut.run(), 0);
  EXPECT_EQ(uncapped.animationFrames, 0);
}

TEST(WebHostTest, PauseHoldsTheProgramAndTheKeyThatEndsItIsSwallowed) {
  FakePage page;
  page.events.push_back(FakePage::control(PageEvent::Kind::Pause));
  int waits = 0;
  page.onWait = [&] {
    ++waits;
    page.events.push_back(FakePage::key("KeyX", "x"));  // ends the pause only
  };
  // After the pause the program goes on until the script's key.
  FlashGuard guard;
  WebHost host(page, guard, runWith({{300, code("Esc")}}, 1000));
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(page.frames, 300u);
  ASSERT_GE(page.speeds.size(), 3u);
  EXPECT_EQ(page.speeds[1], -1);  // shown paused
  EXPECT_EQ(page.speeds[2], 1000);
}

TEST(WebHostTest, TheSpeedControls) {
  FakePage page;
  page.onAnimationFrame = [&](int turn) {
    if (turn != 1) return;
    using Kind = PageEvent::Kind;
    page.events.push_back(FakePage::control(Kind::Faster));
    page.events.push_back(FakePage::control(Kind::Uncapped));
    page.events.push_back(FakePage::control(Kind::Slower));  // from no cap: the query's speed
    page.events.push_back(FakePage::control(Kind::Slower));
    PageEvent ctrlUp = FakePage::key("ArrowUp", "ArrowUp");
    ctrlUp.key.ctrl = true;
    page.events.push_back(ctrlUp);
    page.events.push_back(FakePage::key("KeyQ", "q"));
  };
  FlashGuard guard = confirmedGuard();
  WebHost host(page, guard, runWith({}, 1000, 500));
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(page.speeds, (std::vector<double>{1000, 2000, 0, 500, 250, 500}));
  EXPECT_EQ(host.framesPerSecond(), 500);
}

TEST(WebHostTest, TheWindowKeysActOnThePageAndTheProgramNeverSeesThem) {
  FakePage page;
  page.onAnimationFrame = [&](int turn) {
    if (turn == 1) {
      PageEvent altEnter = FakePage::key("Enter", "Enter");
      altEnter.key.alt = true;
      page.events.push_back(altEnter);
      page.events.push_back(FakePage::key("PrintScreen", "PrintScreen"));
    }
    if (turn == 3) page.events.push_back(FakePage::key("Escape", "Escape"));
  };
  FlashGuard guard;
  WebHost host(page, guard, runWith({}, 1000));
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(page.fullscreenToggles, 1);
  EXPECT_EQ(page.screenshots, 1);
  EXPECT_GE(page.animationFrames, 3);  // the program went on after them
}

TEST(WebHostTest, AfterTheEndTheControlsServeUntilRunAgain) {
  FakePage page;
  FlashGuard guard = confirmedGuard();
  WebHost host(page, guard, runWith({{1, code("Esc")}}, 1000));
  EXPECT_EQ(host.run(), 0);
  page.events.push_back(FakePage::key("KeyA", "a"));  // the program is over: nothing
  page.events.push_back(FakePage::control(PageEvent::Kind::Uncapped));
  page.events.push_back(FakePage::control(PageEvent::Kind::RunAgain));
  host.waitForRunAgain();
  EXPECT_TRUE(page.events.empty());
  EXPECT_EQ(host.framesPerSecond(), 0);
}

TEST(WebHostTest, TheCanvasHoldsTheScreenPixelForPixel) {
  host::IndexedImage text;
  text.width = 640;
  text.height = 400;
  text.pixels.assign(640 * 400, 1);
  text.palette[1] = {10, 20, 30};
  std::vector<std::uint8_t> rgba;
  host::web::toCanvasPixels(text, rgba);
  // (480 - 400) / 2 = 40 rows of black lie above the picture, so text rows 0 and 399 land on
  // canvas rows 40 and 439. The palette bytes pass through unscaled and alpha is 255.
  ASSERT_EQ(rgba.size(), 640u * 480 * 4);
  // The text screen's 400 rows in the middle, black above and below.
  const auto pixel = [&](int x, int y) {
    const std::uint8_t* p = &rgba[(y * 640 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0, 39), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(0, 40), (std::vector<int>{10, 20, 30, 255}));
  EXPECT_EQ(pixel(639, 439), (std::vector<int>{10, 20, 30, 255}));
  EXPECT_EQ(pixel(639, 440), (std::vector<int>{0, 0, 0, 255}));
}

// A speed that flashes is asked about, and the speed stays as it is until the user confirms
// it; once confirmed, no speed is asked about again.
TEST(WebHostTest, AFlashingSpeedWaitsForTheUsersWord) {
  const double calm = FlashGuard::kHighestCalmRate;
  using Kind = PageEvent::Kind;
  FakePage page;
  page.onAnimationFrame = [&](int turn) {
    if (turn != 1) return;
    for (Kind kind : {Kind::Faster, Kind::Slower, Kind::Uncapped, Kind::KeepSpeed, Kind::Faster,
                      Kind::Faster, Kind::ConfirmSpeed, Kind::Uncapped}) {
      page.events.push_back(FakePage::control(kind));
    }
    page.events.push_back(FakePage::key("KeyQ", "q"));
  };
  FlashGuard guard;
  WebHost host(page, guard, runWith({}, calm));
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(page.speeds, (std::vector<double>{calm, calm / 2, calm, 2 * calm, 0}));
  const std::optional<double> none;
  EXPECT_EQ(page.questions,
            (std::vector<std::optional<double>>{none, 2 * calm, none, 0, none, 2 * calm, none}));
  EXPECT_FALSE(guard.waiting);
}

TEST(WebHostTest, NoCapFromTheQueryStringStartsAtTheDefaultSpeedAndAsks) {
  FakePage page;
  FlashGuard guard;
  WebHost host(page, guard, runWith({{2000, code("Esc")}}, 0, 0));
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(page.speeds, std::vector<double>{1000});
  EXPECT_EQ(page.questions, std::vector<std::optional<double>>{0});
  EXPECT_NEAR(page.clock, 2000, 40);  // at 1,000 frames a second
  // Unanswered, the question stays for the next run, which starts where this one was; the
  // answer then applies.
  FakePage next;
  next.onAnimationFrame = [&](int turn) {
    if (turn == 1) next.events.push_back(FakePage::control(PageEvent::Kind::ConfirmSpeed));
  };
  WebHost again(next, guard, runWith({{100, code("Esc")}}, host.framesPerSecond(), 0));
  EXPECT_EQ(again.run(), 0);
  EXPECT_EQ(next.questions, (std::vector<std::optional<double>>{0, std::nullopt}));
  EXPECT_EQ(next.speeds, (std::vector<double>{1000, 0}));
}

TEST(WebHostTest, StartedPausedTheProgramWaitsAtItsFirstFrameShown) {
  FakePage page;
  std::uint64_t framesWhenWaiting = 99;
  bool shownWhenWaiting = false;
  int waits = 0;
  page.onWait = [&] {
    ++waits;
    framesWhenWaiting = page.frames;
    std::vector<std::uint8_t> screen;
    host::web::toCanvasPixels(platform::pc.vga, screen);
    shownWhenWaiting = page.canvas == screen;
    page.events.push_back(FakePage::control(PageEvent::Kind::Pause));  // the start button
  };
  FlashGuard guard;
  WebRun run = runWith({{10, code("Esc")}}, 1000);
  run.startPaused = true;
  WebHost host(page, guard, run);
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(framesWhenWaiting, 1u);
  EXPECT_TRUE(shownWhenWaiting);
  EXPECT_EQ(page.speeds, (std::vector<double>{1000, -1, 1000}));
  EXPECT_EQ(page.frames, 10u);
}

// The canvas is drawn only where the screen changed, and is the screen every time.
TEST(WebHostTest, TheCanvasIsDrawnWhereTheScreenChanged) {
  FakePage page;
  int turns = 0, presentsWhenPaused = -1, presentsAtPause = -2;
  std::size_t smallBoxes = 0;
  page.onAnimationFrame = [&](int turn) {
    std::vector<std::uint8_t> whole;
    host::web::toCanvasPixels(platform::pc.vga, whole);
    EXPECT_EQ(page.canvas, whole) << "at animation frame " << turn;
    ++turns;
    if (turn == 30) {
      page.events.push_back(FakePage::control(PageEvent::Kind::Pause));
      presentsWhenPaused = page.presents;
    }
  };
  page.onWait = [&] {
    presentsAtPause = page.presents;
    page.events.push_back(FakePage::key("KeyX", "x"));  // ends the pause
  };
  FlashGuard guard;
  WebHost host(page, guard, runWith({{1000, code("?")}, {1000, code("x")}}, 1000));
  EXPECT_EQ(host.run(), 0);
  EXPECT_GE(turns, 50);
  // Nothing was drawn between the last picture and the pause.
  EXPECT_EQ(presentsAtPause, presentsWhenPaused);
  for (const auto& box : page.boxes) {
    if (box.width * box.height < host::web::kCanvasWidth * host::web::kCanvasHeight / 4) {
      ++smallBoxes;
    }
  }
  // At 1,000 frames a second some 17 frames are drawn an animation frame: a few blobs and
  // blocks, far from the whole screen.
  EXPECT_GT(smallBoxes, page.boxes.size() * 3 / 4);
}

TEST(WebHostTest, TheEndInWords) {
  const std::pair<int, std::string> cases[] = {
      {0, "ended: a key was pressed"},
      {5, "ended: error 5, Illegal function call"},
      {11, "ended: error 11, Division by zero"},
      {120, "ended: Requires DOS 2.10 or later"},
      {121, "ended: out of memory at the start"},
  };
  for (const auto& [status, words] : cases) EXPECT_EQ(host::web::endInWords(status), words);
}

}  // namespace
