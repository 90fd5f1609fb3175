// The window host as a person meets it: the real binary on an X display, keys typed through
// xdotool, the screen read back with ImageMagick. Needs DISPLAY (an Xvfb of 1280 x 1024 or
// larger serves), xdotool, and ImageMagick's import and convert.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display_lock.h"
#include "gif_reading.h"
#include "platform/font.h"
#include "webp_reading.h"
#include "window_manager_requests.h"
#include "window_testing.h"

namespace {

using namespace window_testing;

constexpr int kScale = 2;

class WindowEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "DISPLAY is not set";
    for (const char* tool : {"xdotool", "import", "convert"}) {
      if (!haveCommand(tool)) {
        GTEST_SKIP() << tool << " is missing";
      }
    }
    lock_ = std::make_unique<testing_support::DisplayLock>(displayName());
  }

  // Start the program in a window and give it the keyboard.
  std::string startInWindow(Smear& smear) {
    const std::string window = smear.window();
    EXPECT_FALSE(window.empty()) << "no window appeared; stderr: " << smear.errors();
    if (!window.empty()) {
      EXPECT_TRUE(run("xdotool windowfocus --sync " + window));
    }
    return window;
  }

  std::vector<std::string> windowArguments() const {
    return {"--scale", std::to_string(kScale), "--stdin", "console", "--stdout", "console"};
  }
  // For a piped standard input, which the program reads instead of the keyboard.
  std::vector<std::string> pipedArguments() const {
    return {"--scale", std::to_string(kScale), "--stdout", "console"};
  }

  TemporaryDirectory directory_;
  std::unique_ptr<testing_support::DisplayLock> lock_;
};

TEST_F(WindowEndToEnd, TheWindowShowsWhatTheProgramsOwnScreenshotShows) {
  std::vector<std::string> arguments = windowArguments();
  arguments.insert(arguments.end(), {"--screenshot", "own.png"});
  Smear smear(arguments, directory_.path());
  const std::string window = startInWindow(smear);
  ASSERT_FALSE(window.empty());

  ASSERT_TRUE(run("xdotool type '?'"));
  // After "?" the picture stands still until the next key, and the program's screenshot is
  // taken when that key ends it.
  const Picture shown = waitForCreditLine(window, directory_.path());
  ASSERT_TRUE(showsCreditLine(shown)) << "the credit line never appeared";
  ASSERT_TRUE(run("xdotool key Return"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();

  const Picture own = readPicture("convert " + (directory_.path() / "own.png").string(),
                                  directory_.path() / "own.rgb", kWidth, kHeight);
  ASSERT_EQ(own.width, kWidth) << "no screenshot of its own";
  int differing = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (std::memcmp(shown.at(x, y), own.at(x, y), 3) == 0) continue;
      if (differing++ < 5) {
        ADD_FAILURE() << "pixel " << x << ", " << y << " differs";
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

// A window of any size shows the largest 4:3 rectangle that fits, centred, black around it;
// each of its pixels is the picture's nearest one.
TEST_F(WindowEndToEnd, AResizedWindowShowsThePictureStretchedBetweenBlackBars) {
  constexpr int kWindowWidth = 1000, kWindowHeight = 600;
  constexpr int kLeft = 100, kPictureWidth = 800;  // 600 rows high, 4:3
  std::vector<std::string> arguments = windowArguments();
  arguments.insert(arguments.end(), {"--screenshot", "own.png"});
  Smear smear(arguments, directory_.path());
  const std::string window = startInWindow(smear);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run("xdotool type '?'"));
  ASSERT_TRUE(showsCreditLine(waitForCreditLine(window, directory_.path())));
  ASSERT_TRUE(run("xdotool windowsize " + window + " " + std::to_string(kWindowWidth) + " " +
                  std::to_string(kWindowHeight)));

  // Read the window until it has the new size and shows the credit line in its rectangle.
  Picture shown;
  for (int reading = 0; reading < kScreenReadings; ++reading) {
    shown = readPicture("import -window " + window + " png:- | convert png:-",
                        directory_.path() / "window.rgb", kWindowWidth, kWindowHeight);
    if (shown.width == 0) continue;
    Picture back;
    back.width = kWidth;
    back.height = kHeight;
    back.rgb.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int wx = kLeft + (x * kPictureWidth + kWidth - 1) / kWidth;
        const int wy = (y * kWindowHeight + kHeight - 1) / kHeight;
        std::memcpy(&back.rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3], shown.at(wx, wy), 3);
      }
    }
    if (showsCreditLine(back)) break;
    shown = Picture{};
  }
  ASSERT_EQ(shown.width, kWindowWidth) << "the stretched credit line never appeared";
  ASSERT_TRUE(run("xdotool key Return"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();

  const Picture own = readPicture("convert " + (directory_.path() / "own.png").string(),
                                  directory_.path() / "own.rgb", kWidth, kHeight);
  ASSERT_EQ(own.width, kWidth) << "no screenshot of its own";
  static const unsigned char kBlack[3] = {0, 0, 0};
  int differing = 0;
  for (int y = 0; y < kWindowHeight; ++y) {
    for (int x = 0; x < kWindowWidth; ++x) {
      const bool inPicture = x >= kLeft && x < kLeft + kPictureWidth;
      const unsigned char* expected =
          inPicture ? own.at((x - kLeft) * kWidth / kPictureWidth, y * kHeight / kWindowHeight)
                    : kBlack;
      if (std::memcmp(shown.at(x, y), expected, 3) == 0) continue;
      if (differing++ < 5) {
        ADD_FAILURE() << "pixel " << x << ", " << y << " differs";
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

// Keys the window keeps for itself, typed before "?": had the program seen any of them, its
// loop would have ended without the credit line.
struct HostKeys {
  const char* name;
  std::vector<std::string> keys;
};

class WindowHostKeys : public WindowEndToEnd, public testing::WithParamInterface<HostKeys> {};

TEST_P(WindowHostKeys, NeverReachTheProgram) {
  Smear smear(windowArguments(), directory_.path());
  const std::string window = startInWindow(smear);
  ASSERT_FALSE(window.empty());
  for (const std::string& key : GetParam().keys) ASSERT_TRUE(run("xdotool key " + key));
  ASSERT_TRUE(run("xdotool type '?'"));
  EXPECT_TRUE(showsCreditLine(waitForCreditLine(window, directory_.path())));
  ASSERT_TRUE(run("xdotool key Return"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowHostKeys,
    testing::Values(HostKeys{"Faster", {"ctrl+Up"}}, HostKeys{"Slower", {"ctrl+Down"}},
                    HostKeys{"FullscreenAndBack", {"alt+Return", "alt+Return"}},
                    // Pause holds the program until the next key, which it never sees.
                    HostKeys{"PauseAndTheKeyThatEndsIt", {"Pause", "x"}},
                    HostKeys{"RecordAndStop", {"ctrl+Delete", "ctrl+Delete"}}),
    [](const testing::TestParamInfo<HostKeys>& info) { return std::string(info.param.name); });

// PrtSc, and Ctrl-Ins for desktops that take PrtSc for their own screenshots.
TEST_F(WindowEndToEnd, TheScreenshotKeysWriteNumberedScreenshots) {
  Smear smear(windowArguments(), directory_.path());
  const std::string window = startInWindow(smear);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run("xdotool key Print"));
  ASSERT_TRUE(run("xdotool key ctrl+Insert"));
  ASSERT_TRUE(run("xdotool type '?'"));
  EXPECT_TRUE(showsCreditLine(waitForCreditLine(window, directory_.path())));
  ASSERT_TRUE(run("xdotool key Return"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
  for (const char* name : {"smear-1.png", "smear-2.png"}) {
    const fs::path shot = directory_.path() / name;
    EXPECT_TRUE(fs::exists(shot)) << name;
    EXPECT_NE(smear.errors().find(name), std::string::npos) << smear.errors();
    EXPECT_EQ(output("identify -format %wx%h " + shot.string()), "640x480");
  }
}

// The window's title, read until it holds `part` (for as long as a child is given); the last
// title read.
std::string waitForTitle(const std::string& window, const std::string& part) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds);
  std::string title;
  do {
    title = output("xdotool getwindowname " + window);
    if (title.find(part) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return title;
}

TEST_F(WindowEndToEnd, TheTitleShowsTheSpeedAPauseAndASavedScreenshot) {
  Smear smear(windowArguments(), directory_.path());
  const std::string window = startInWindow(smear);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(waitForTitle(window, "smear"), "smear\n");
  ASSERT_TRUE(run("xdotool key ctrl+Up"));
  EXPECT_EQ(waitForTitle(window, "frames/s"), "smear — 2,000 frames/s\n");
  ASSERT_TRUE(run("xdotool key Print"));
  // Shown for a few seconds.
  EXPECT_NE(waitForTitle(window, "saved").find("— saved smear-1.png"), std::string::npos);
  ASSERT_TRUE(run("xdotool key Pause"));
  EXPECT_NE(waitForTitle(window, "paused").find("smear — 2,000 frames/s — paused"),
            std::string::npos);
  ASSERT_TRUE(run("xdotool key x"));  // ends the pause, and nothing else
  EXPECT_EQ(waitForTitle(window, "frames/s\n"), "smear — 2,000 frames/s\n");
  ASSERT_TRUE(run("xdotool key x"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
}

// Ctrl-Del starts a recording into the first smear-N.gif not taken and stops it; the title
// says so meanwhile. One still going when the program ends has the ending's screen, as the
// program's own screenshot shows it, as its last image; so has the --record of the whole run.
TEST_F(WindowEndToEnd, CtrlDelRecordsIntoNumberedGifs) {
  std::vector<std::string> arguments = windowArguments();
  arguments.insert(arguments.end(), {"--screenshot", "own.png", "--record", "whole.gif"});
  Smear smear(arguments, directory_.path());
  const std::string window = startInWindow(smear);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run("xdotool key ctrl+Delete"));
  EXPECT_EQ(waitForTitle(window, "recording"), "smear — recording smear-1.gif\n");
  ASSERT_TRUE(run("xdotool key ctrl+Delete"));
  EXPECT_EQ(waitForTitle(window, "saved"), "smear — saved smear-1.gif\n");
  ASSERT_TRUE(run("xdotool key ctrl+Delete"));
  EXPECT_NE(waitForTitle(window, "recording").find("recording smear-2.gif"), std::string::npos);
  ASSERT_TRUE(run("xdotool type '?'"));
  EXPECT_TRUE(showsCreditLine(waitForCreditLine(window, directory_.path())));
  ASSERT_TRUE(run("xdotool key Return"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();

  for (const char* name : {"smear-1.gif", "smear-2.gif"}) {
    EXPECT_NE(smear.errors().find(std::string("recording written to ") +
                                  (directory_.path() / name).string()),
              std::string::npos)
        << smear.errors();
    std::string error;
    const auto movie = testing_support::readGif(readFile(directory_.path() / name), &error);
    ASSERT_TRUE(movie) << name << ": " << error;
    EXPECT_GE(movie->images.size(), 1u) << name;
  }
  const auto own = testing_support::readIndexedPng((directory_.path() / "own.png").string());
  ASSERT_TRUE(own);
  for (const char* name : {"smear-2.gif", "whole.gif"}) {
    const auto movie = testing_support::readGif(readFile(directory_.path() / name));
    ASSERT_TRUE(movie) << name;
    EXPECT_TRUE(movie->images.back().screen == own->indices) << name << ": not the ending's";
  }
}

// Told so, Ctrl-Del records WebPs.
TEST_F(WindowEndToEnd, CtrlDelRecordsWebpsWhenTold) {
  std::vector<std::string> arguments = windowArguments();
  arguments.insert(arguments.end(), {"--record-format", "webp"});
  Smear smear(arguments, directory_.path());
  const std::string window = startInWindow(smear);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run("xdotool key ctrl+Delete"));
  EXPECT_EQ(waitForTitle(window, "recording"), "smear — recording smear-1.webp\n");
  ASSERT_TRUE(run("xdotool key ctrl+Delete"));
  EXPECT_EQ(waitForTitle(window, "saved"), "smear — saved smear-1.webp\n");
  ASSERT_TRUE(run("xdotool key x"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
  EXPECT_TRUE(testing_support::readWebp(readFile(directory_.path() / "smear-1.webp")));
}

TEST_F(WindowEndToEnd, TheSpeedIsSaidInGoodEnglish) {
  std::vector<std::string> arguments = windowArguments();
  arguments.insert(arguments.end(), {"--fps", "2"});
  Smear smear(arguments, directory_.path());
  const std::string window = startInWindow(smear);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run("xdotool key ctrl+Down"));
  EXPECT_EQ(waitForTitle(window, "frame/s"), "smear — 1 frame/s\n");
  ASSERT_TRUE(run("xdotool key x"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
  EXPECT_NE(smear.errors().find("smear: 1 frame a second\n"), std::string::npos) << smear.errors();
}

// A scale larger than the screen takes is lowered to the largest that fits.
TEST_F(WindowEndToEnd, AScaleTooLargeForTheScreenIsLowered) {
  std::istringstream screen(output("xdotool getdisplaygeometry"));
  int screenWidth = 0, screenHeight = 0;
  screen >> screenWidth >> screenHeight;
  const int fits = std::max(1, std::min(screenWidth / kWidth, screenHeight / kHeight));
  Smear smear({"--scale", "16", "--stdin", "console"}, directory_.path());
  const std::string window = startInWindow(smear);
  ASSERT_FALSE(window.empty());
  const std::string geometry = output("xdotool getwindowgeometry --shell " + window);
  EXPECT_NE(geometry.find("WIDTH=" + std::to_string(kWidth * fits) +
                          "\nHEIGHT=" + std::to_string(kHeight * fits) + "\n"),
            std::string::npos)
      << geometry;
  ASSERT_TRUE(run("xdotool key x"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
  const std::string errors = smear.errors();
  EXPECT_NE(errors.find("--scale 16"), std::string::npos) << errors;
  EXPECT_NE(errors.find("scale " + std::to_string(fits)), std::string::npos) << errors;
}

TEST_F(WindowEndToEnd, AKeyEndsTheProgramWithStatusZero) {
  Smear smear(windowArguments(), directory_.path());
  ASSERT_FALSE(startInWindow(smear).empty());
  ASSERT_TRUE(run("xdotool key x"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
}

// At a frame every 1,000 seconds a key still reaches the program as soon as it is typed.
TEST_F(WindowEndToEnd, AKeyEndsTheProgramAtOnceAtAnyFrameRate) {
  std::vector<std::string> arguments = windowArguments();
  arguments.insert(arguments.end(), {"--fps", "0.001"});
  Smear smear(arguments, directory_.path());
  ASSERT_FALSE(startInWindow(smear).empty());
  ASSERT_TRUE(run("xdotool key x"));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
}

TEST_F(WindowEndToEnd, ClosingTheWindowEndsTheProgramWithStatusZero) {
  Smear smear(windowArguments(), directory_.path());
  const std::string window = smear.window();
  ASSERT_FALSE(window.empty()) << smear.errors();
  ASSERT_TRUE(run("xdotool windowclose " + window));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
}

TEST_F(WindowEndToEnd, ClosingTheWindowWhileTheProgramWaitsEndsIt) {
  std::vector<std::string> arguments = windowArguments();
  arguments.insert(arguments.end(), {"--keys", "1:?"});
  Smear smear(arguments, directory_.path());
  const std::string window = smear.window();
  ASSERT_FALSE(window.empty()) << smear.errors();
  // The script is used up at "?": the program waits for a real key until the window closes.
  ASSERT_TRUE(showsCreditLine(waitForCreditLine(window, directory_.path())));
  ASSERT_TRUE(run("xdotool windowclose " + window));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
}

// `sleep 30 | smear`: the program blocks reading the pipe, and the window must still answer.
TEST_F(WindowEndToEnd, APipedWindowClosedByTheWindowManagerEndsWithStatusZero) {
  Smear smear(pipedArguments(), directory_.path(), Input::Pipe);
  const std::string window = smear.window();
  ASSERT_FALSE(window.empty()) << smear.errors();
  ASSERT_TRUE(testing_support::askWindowToClose(window));
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
}

TEST_F(WindowEndToEnd, APipedWindowTakesItsHostKeysWhileTheProgramWaitsForInput) {
  Smear smear(pipedArguments(), directory_.path(), Input::Pipe);
  const std::string window = startInWindow(smear);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run("xdotool key Print"));
  const fs::path shot = directory_.path() / "smear-1.png";
  EXPECT_TRUE(waitForFile(shot)) << smear.errors();
  // The input still decides: "?" shows the credit line, and the end of the input ends the run.
  ASSERT_TRUE(smear.type("?"));
  EXPECT_TRUE(showsCreditLine(waitForCreditLine(window, directory_.path())));
  smear.closeInput();
  EXPECT_EQ(smear.waitForExit(), 0) << smear.errors();
}

struct Waiting {
  const char* name;
  Input input;
  std::vector<std::string> arguments;
  bool creditLine;  // the wait follows the credit line; else the key prompt on the text screen
};

class WindowWaits : public WindowEndToEnd, public testing::WithParamInterface<Waiting> {};

// Any picture at all: the key prompt's text on the black text screen.
bool showsSomething(const Picture& p) {
  return p.rgb.find_first_not_of('\0') != std::string::npos;
}

TEST_P(WindowWaits, EndWithTheStatusOfATerminationRequest) {
  for (const auto& [number, status] :
       {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
    SCOPED_TRACE("signal " + std::to_string(number));
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.begin(), {"--scale", std::to_string(kScale), "--stdout", "console"});
    Smear smear(arguments, directory_.path(), GetParam().input);
    const std::string window = smear.window();
    ASSERT_FALSE(window.empty()) << smear.errors();
    if (GetParam().input == Input::Pipe) {
      ASSERT_TRUE(smear.type("?"));
    }
    // Once the window shows it, the program has got to its wait.
    bool shown = false;
    for (int reading = 0; reading < kScreenReadings && !shown; ++reading) {
      const Picture p = windowPicture(window, directory_.path());
      shown = GetParam().creditLine ? showsCreditLine(p) : showsSomething(p);
    }
    ASSERT_TRUE(shown);
    kill(smear.pid(), number);
    EXPECT_EQ(smear.waitForExit(), status) << smear.errors();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, WindowWaits,
    testing::Values(Waiting{"ReadingAPipeAfterTheCreditLine", Input::Pipe, {}, true},
                    Waiting{"ForAKeyAfterTheScriptsLast", Input::Console, {"--keys", "1:?"}, true},
                    Waiting{"AtTheKeyPrompt", Input::Console, {"--video", "ega"}, false}),
    [](const testing::TestParamInfo<Waiting>& info) { return std::string(info.param.name); });

// The X server cutting the program's connection is, to the program, the display going away.
TEST_F(WindowEndToEnd, TheDisplayGoingAwayIsAHostFailure) {
  for (const Input input : {Input::Console, Input::Pipe}) {
    Smear smear(input == Input::Pipe ? pipedArguments() : windowArguments(), directory_.path(),
                input);
    const std::string window = smear.window();
    ASSERT_FALSE(window.empty()) << smear.errors();
    ASSERT_TRUE(run("xkill -id " + window));
    EXPECT_EQ(smear.waitForExit(), 3) << smear.errors();
    EXPECT_NE(smear.errors().find("the display went away"), std::string::npos) << smear.errors();
  }
}

TEST(WindowWithoutDisplay, SaysWhyAndSuggestsHeadless) {
  TemporaryDirectory directory;
  // A display number no server listens on.
  Smear smear({}, directory.path(), Input::Console, ":4093");
  EXPECT_EQ(smear.waitForExit(), 3);
  const std::string errors = smear.errors();
  EXPECT_NE(errors.find(":4093"), std::string::npos) << errors;
  EXPECT_NE(errors.find("--headless"), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
}

}  // namespace
