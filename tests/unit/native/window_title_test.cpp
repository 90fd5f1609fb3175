/*
 * Checks the text built for the window's title bar and the spoken form of the drawing rate. The
 * title joins the program's name, the rate, the pause and a notice, in that order, and leaves out
 * each part that is not set.
 */
#include "host/window/window_title.h"

#include <gtest/gtest.h>

#include "host/shared/speed_words.h"

namespace {

using host::rateSentence;
using host::windowTitle;
using host::WindowTitleState;

WindowTitleState state(bool paused, std::optional<double> rate, std::string notice) {
  WindowTitleState s;
  s.paused = paused;
  // No rate and a rate of 0 differ: the first adds nothing to the title, the second reads "full
  // speed".
  s.rate = rate;
  s.notice = std::move(notice);
  return s;
}

TEST(WindowTitle, ShowsWhatAUserWantsToSeeAtAGlance) {
  const struct {
    WindowTitleState state;
    const char* title;
  } cases[] = {
      {state(false, std::nullopt, ""), "smear"},
      {state(true, std::nullopt, ""), "smear — paused"},
      {state(false, 2000, ""), "smear — 2,000 frames/s"},
      {state(false, 1, ""), "smear — 1 frame/s"},
      {state(false, 10'000'000, ""), "smear — 10,000,000 frames/s"},
      {state(false, 999, ""), "smear — 999 frames/s"},
      {state(false, 0, ""), "smear — full speed"},
      {state(false, std::nullopt, "saved smear-3.png"), "smear — saved smear-3.png"},
      {state(true, 500, "saved smear-1.png"), "smear — 500 frames/s — paused — saved smear-1.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(windowTitle(c.state), c.title);
}

TEST(WindowTitle, TheRateIsSaidInGoodEnglish) {
  EXPECT_EQ(rateSentence(1), "1 frame a second");
  EXPECT_EQ(rateSentence(2), "2 frames a second");
  EXPECT_EQ(rateSentence(1000), "1,000 frames a second");
  // The rate is rounded to a whole number first, so 2.6 is said as 3.
  EXPECT_EQ(rateSentence(2.6), "3 frames a second");
  EXPECT_EQ(rateSentence(0), "as many frames a second as this machine draws");
}

}  // namespace
