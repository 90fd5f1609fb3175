// Screen saver mode as a screen saver meets it: the real binary drawing into a window it did
// not make (--window-id, XSCREENSAVER_WINDOW) or into the root window, on an X display, the
// picture read back with ImageMagick. Needs DISPLAY and ImageMagick's import and convert.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display_lock.h"
#include "run_binary.h"
#include "screen_saver_windows.h"
#include "window_testing.h"

namespace {

using namespace window_testing;
using testing_support::PlainXWindow;
using testing_support::xWindowState;

std::string hexId(unsigned long id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// Where the window host puts the picture in an output of this size: the largest 4:3
// rectangle, centred.
struct Placement {
  int left = 0, top = 0, width = 0, height = 0;
};

Placement placementIn(int width, int height) {
  Placement p;
  if (width * 3 >= height * 4) {
    p.height = height;
    p.width = height * 4 / 3;
  } else {
    p.width = width;
    p.height = width * 3 / 4;
  }
  p.left = (width - p.width) / 2;
  p.top = (height - p.height) / 2;
  return p;
}

// The program's own 640 x 480 screenshot as the window host shows it in a window of this size:
// each pixel the nearest one of the picture, black around it.
Picture scaledLikeTheWindowHost(const Picture& own, int width, int height) {
  const Placement at = placementIn(width, height);
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.assign(static_cast<std::size_t>(width) * height * 3, '\0');
  for (int y = at.top; y < at.top + at.height; ++y) {
    for (int x = at.left; x < at.left + at.width; ++x) {
      const unsigned char* from =
          own.at((x - at.left) * kWidth / at.width, (y - at.top) * kHeight / at.height);
      std::memcpy(&p.rgb[(static_cast<std::size_t>(y) * width + x) * 3], from, 3);
    }
  }
  return p;
}

// From a window showing the picture scaled up, one window pixel for each picture pixel, so
// that what the picture shows can be looked for in it.
Picture backToThePicture(const Picture& shown) {
  const Placement at = placementIn(shown.width, shown.height);
  Picture p;
  p.width = kWidth;
  p.height = kHeight;
  p.rgb.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int wx = at.left + (x * at.width + kWidth - 1) / kWidth;
      const int wy = at.top + (y * at.height + kHeight - 1) / kHeight;
      std::memcpy(&p.rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3], shown.at(wx, wy), 3);
    }
  }
  return p;
}

int differingPixels(const Picture& shown, const Picture& expected) {
  if (shown.width != expected.width || shown.height != expected.height) return -1;
  int differing = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      if (std::memcmp(shown.at(x, y), expected.at(x, y), 3) == 0) continue;
      if (differing++ < 5) ADD_FAILURE() << "pixel " << x << ", " << y << " differs";
    }
  }
  return differing;
}

class GivenWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "DISPLAY is not set";
    for (const char* tool : {"import", "convert"}) {
      if (!haveCommand(tool)) GTEST_SKIP() << tool << " is missing";
    }
    lock_ = std::make_unique<testing_support::DisplayLock>(displayName());
  }

  Picture windowShows(unsigned long window, int width, int height) {
    return readPicture("import -window " + hexId(window) + " png:- | convert png:-",
                       directory_.path() / "window.rgb", width, height);
  }

  // Read the window until it shows the credit line; false when it never does.
  bool waitForCreditLineIn(unsigned long window, int width, int height) {
    for (int reading = 0; reading < kScreenReadings; ++reading) {
      const Picture shown = windowShows(window, width, height);
      if (shown.width == width && showsCreditLine(backToThePicture(shown))) return true;
    }
    return false;
  }

  Picture ownScreenshot() {
    return readPicture("convert " + (directory_.path() / "own.png").string(),
                       directory_.path() / "own.rgb", kWidth, kHeight);
  }

  // The key script shows the credit line and then waits for a key, which never comes: the
  // picture stands still until the end.
  static std::vector<std::string> creditLineThenWait() {
    return {"--keys", "200:?", "--stdout", "console", "--screenshot", "own.png"};
  }

  TemporaryDirectory directory_;
  std::unique_ptr<testing_support::DisplayLock> lock_;
};

struct Size {
  const char* name;
  int width, height;
};

class GivenWindowSizes : public GivenWindow, public testing::WithParamInterface<Size> {};

TEST_P(GivenWindowSizes, ShowsTheProgramsOwnScreenshotScaledAndIsLeftAsItWasGiven) {
  const int width = GetParam().width, height = GetParam().height;
  PlainXWindow window(width, height);
  ASSERT_TRUE(window.made()) << window.problem();
  std::vector<std::string> arguments = {"--window-id", hexId(window.id())};
  for (const std::string& a : creditLineThenWait()) arguments.push_back(a);
  Smear smear(arguments, directory_.path());
  ASSERT_TRUE(waitForCreditLineIn(window.id(), width, height)) << smear.errors();

  // The screen saver owns the input: the program listens to no key, button or pointer.
  EXPECT_FALSE(xWindowState(window.id()).takesInput);

  kill(smear.pid(), SIGTERM);
  EXPECT_EQ(smear.waitForExit(), 143) << smear.errors();

  // Still there, mapped, as large and as named as it was, and showing the last picture.
  const testing_support::XWindowState after = xWindowState(window.id());
  EXPECT_TRUE(after.viewable);
  EXPECT_EQ(after.width, width);
  EXPECT_EQ(after.height, height);
  EXPECT_EQ(after.name, "given");
  const Picture own = ownScreenshot();
  ASSERT_EQ(own.width, kWidth) << "no screenshot of its own";
  EXPECT_EQ(differingPixels(windowShows(window.id(), width, height),
                            scaledLikeTheWindowHost(own, width, height)),
            0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, GivenWindowSizes,
    testing::Values(Size{"TwiceThePicture", 1280, 960},
                    // Stretched by nearest neighbour, black bars above and below.
                    Size{"TallerThanFourToThree", 800, 700}),
    [](const testing::TestParamInfo<Size>& info) { return std::string(info.param.name); });

// The ways screen savers name the window: in the environment, running the hack with --root
// (a screen saver's daemon) or with nothing; or in the environment and with --window-id after
// the hack's own --root (a screen saver's preview). WINDOW is the window drawn into, OTHER
// another one.
struct Naming {
  const char* name;
  std::vector<std::string> arguments;
  const char* environment;
};

class GivenWindowNamings : public GivenWindow, public testing::WithParamInterface<Naming> {};

TEST_P(GivenWindowNamings, DrawIntoTheWindowNamed) {
  // Side by side: the screen shows each, and the screen is what is read.
  PlainXWindow window(640, 480), other(64, 48, 700, 0);
  ASSERT_TRUE(window.made() && other.made()) << window.problem() << other.problem();
  const auto named = [&](const std::string& text) {
    return text == "WINDOW" ? hexId(window.id()) : text == "OTHER" ? hexId(other.id()) : text;
  };
  std::vector<std::string> arguments;
  for (const std::string& a : GetParam().arguments) arguments.push_back(named(a));
  for (const std::string& a : creditLineThenWait()) arguments.push_back(a);
  std::vector<std::string> environment;
  if (GetParam().environment != nullptr) {
    environment.push_back("XSCREENSAVER_WINDOW=" + named(GetParam().environment));
  }
  Smear smear(arguments, directory_.path(), Input::Console, displayName(), environment);
  EXPECT_TRUE(waitForCreditLineIn(window.id(), 640, 480)) << smear.errors();
  kill(smear.pid(), SIGTERM);
  EXPECT_EQ(smear.waitForExit(), 143) << smear.errors();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, GivenWindowNamings,
    testing::Values(Naming{"EnvironmentAndRoot", {"--root"}, "WINDOW"},
                    Naming{"EnvironmentAlone", {}, "WINDOW"},
                    Naming{"RootThenWindowId", {"--root", "--window-id", "WINDOW"}, "WINDOW"},
                    Naming{"WindowIdOverTheEnvironment", {"--window-id", "WINDOW"}, "OTHER"}),
    [](const testing::TestParamInfo<Naming>& info) { return std::string(info.param.name); });

TEST_F(GivenWindow, RootDrawsIntoTheRootWindow) {
  const unsigned long root = testing_support::xRootWindow();
  const testing_support::XWindowState screen = xWindowState(root);
  Smear smear({"--root", "--keys", "200:?", "--stdout", "console"}, directory_.path());
  EXPECT_TRUE(waitForCreditLineIn(root, screen.width, screen.height)) << smear.errors();
  kill(smear.pid(), SIGTERM);
  EXPECT_EQ(smear.waitForExit(), 143) << smear.errors();
  // Back to the background, for the tests that follow.
  testing_support::clearXRootWindow();
}

// The screen saver took its window away: the program ends as when a window is closed.
TEST_F(GivenWindow, AWindowDestroyedWhileTheProgramWaitsEndsIt) {
  PlainXWindow window(640, 480);
  ASSERT_TRUE(window.made()) << window.problem();
  Smear smear(
      {"--window-id", std::to_string(window.id()), "--keys", "200:?", "--stdout", "console"},
      directory_.path());
  ASSERT_TRUE(waitForCreditLineIn(window.id(), 640, 480)) << smear.errors();
  window.destroy();
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
}

TEST_F(GivenWindow, AWindowThatDoesNotExistIsAHostFailureNamingIt) {
  // Made and destroyed: the server gives its number to no other window while the test's
  // connection, whose range it is in, stays open.
  PlainXWindow window(64, 48);
  ASSERT_TRUE(window.made()) << window.problem();
  const unsigned long gone = window.id();
  window.destroy();
  Smear smear({"--window-id", hexId(gone)}, directory_.path());
  EXPECT_EQ(smear.waitForExit(), 3);
  const std::string errors = smear.errors();
  EXPECT_NE(errors.find("window " + hexId(gone)), std::string::npos) << errors;
  EXPECT_NE(errors.find(displayName()), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
}

TEST(GivenWindowWithoutDisplay, IsAHostFailureNamingTheDisplay) {
  TemporaryDirectory directory;
  for (const char* option : {"--window-id=0x400001", "--root"}) {
    SCOPED_TRACE(option);
    // A display number no server listens on.
    Smear smear({option}, directory.path(), Input::Console, ":4093");
    EXPECT_EQ(smear.waitForExit(), 3);
    const std::string errors = smear.errors();
    EXPECT_NE(errors.find(":4093"), std::string::npos) << errors;
    EXPECT_NE(errors.find(option[2] == 'w' ? "window 0x400001" : "the root window"),
              std::string::npos)
        << errors;
  }
}

TEST(GivenWindowOptions, BadValuesAreABadCommandLine) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    const char* says;
  } cases[] = {
      {{"--window-id", "5x"}, {}, "'5x' is not a window id"},
      {{"--window-id", "0x"}, {}, "'0x' is not a window id"},
      {{"--window-id", "-1"}, {}, "'-1' is not a window id"},
      {{"--window-id", "+7"}, {}, "'+7' is not a window id"},
      {{"--window-id", "0"}, {}, "'0' is not a window id"},
      {{"--window-id", "4294967296"}, {}, "'4294967296' is not a window id"},
      {{"--window-id", "0x1ffffffff"}, {}, "'0x1ffffffff' is not a window id"},
      {{"--root", "--headless"}, {}, "--headless"},
      {{"--window-id", "7", "--headless"}, {}, "--headless"},
      {{}, {"XSCREENSAVER_WINDOW=window"}, "XSCREENSAVER_WINDOW: 'window' is not a window id"},
      {{"--root"}, {"XSCREENSAVER_WINDOW=0x"}, "XSCREENSAVER_WINDOW: '0x'"},
  };
  for (const auto& c : cases) {
    const auto r = testing_support::runSmear(c.arguments, c.environment);
    SCOPED_TRACE(c.says);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A headless run is no screen saver's: the variable is not its business.
TEST(GivenWindowOptions, HeadlessIgnoresXscreensaverWindow) {
  const auto r =
      testing_support::runSmear({"--headless", "--frames", "3"}, {"XSCREENSAVER_WINDOW=junk"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
