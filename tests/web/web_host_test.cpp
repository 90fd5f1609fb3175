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
  std::uint64_t frames = 0;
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
  void present(const std::uint8_t* rgba) override {
    ++presents;
    canvas.assign(rgba, rgba + host::web::kCanvasWidth * host::web::kCanvasHeight * 4);
  }
  void showFrames(std::uint64_t count) override { frames = count; }
  void showSpeed(double framesPerSecond, bool paused) override {
    speeds.push_back(paused ? -1 : framesPerSecond);
  }
  void showState(std::string_view state) override { states.emplace_back(state); }
  void showEnd(int, bool) override {}
  void showMessage(std::string_view) override {}
  void log(std::string_view line) override { lines.emplace_back(line); }
  void toggleFullscreen() override { ++fullscreenToggles; }
  void saveScreenshot() override { ++screenshots; }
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
  return *platform::keyCodeForName(name);
}

TEST(WebHostTest, AKeyScriptEndsTheProgramAndTheCanvasShowsTheTextScreen) {
  FakePage page;
  host::web::WebHost host(page, {{5, code("Esc")}}, 0, 1000);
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
  host::web::WebHost host(page, {{20, code("?")}}, 0, 1000);
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(page.states, (std::vector<std::string>{"running", "waiting", "running"}));
  ASSERT_FALSE(shownWhileWaiting.empty());
  EXPECT_EQ(shownWhileWaiting, expected);  // the picture with the credit line
  EXPECT_EQ(page.frames, 20u);
}

TEST(WebHostTest, TheSpeedIsKeptByTheBrowsersAnimationFrames) {
  // At 1,000 frames a second, 1,000 frames take a second of the page's clock; with no cap they
  // take none, since drawing costs no time here.
  FakePage capped;
  host::web::WebHost atDefault(capped, {{1000, code("Esc")}}, 1000, 1000);
  EXPECT_EQ(atDefault.run(), 0);
  EXPECT_NEAR(capped.clock, 1000, 40);

  FakePage uncapped;
  host::web::WebHost flatOut(uncapped, {{1000, code("Esc")}}, 0, 1000);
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
  host::web::WebHost host(page, {{300, code("Esc")}}, 1000, 1000);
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
  host::web::WebHost host(page, {}, 1000, 500);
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
  host::web::WebHost host(page, {}, 1000, 1000);
  EXPECT_EQ(host.run(), 0);
  EXPECT_EQ(page.fullscreenToggles, 1);
  EXPECT_EQ(page.screenshots, 1);
  EXPECT_GE(page.animationFrames, 3);  // the program went on after them
}

TEST(WebHostTest, AfterTheEndTheControlsServeUntilRunAgain) {
  FakePage page;
  host::web::WebHost host(page, {{1, code("Esc")}}, 1000, 1000);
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

}  // namespace
