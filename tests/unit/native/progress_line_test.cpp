// The progress line of a long headless run: what it says, and at which poll the run that it
// counts ends.
#include "host/run/progress_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/shared/key_script.h"
#include "platform/key_names.h"

namespace {

TEST(ProgressLine, SaysFramesDoneOfAllTheRateAndTheTimeLeft) {
  const struct {
    std::uint64_t done, total;
    double rate;
    const char* text;
  } cases[] = {
      {65536, 45000000, 1190476.2,
       "smear: 65,536 of 45,000,000 frames, 1,190,476 a second, 38 s left"},
      {1000, 3000000, 10000, "smear: 1,000 of 3,000,000 frames, 10,000 a second, 5 min 0 s left"},
      {0, 100, 0, "smear: 0 of 100 frames, 0 a second"},
      {5, 8000000000, 1000,
       "smear: 5 of 8,000,000,000 frames, 1,000 a second, 2,222 h 13 min left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::ProgressLine::text(c.done, c.total, c.rate), c.text);
  }
}

TEST(ProgressLine, TheLoopEndsAtTheFirstKeyItsPollReports) {
  const auto key = [](std::uint64_t poll, const char* name) {
    return host::ScriptedKey{poll, *platform::keyCodeForName(name)};
  };
  const struct {
    std::vector<host::ScriptedKey> keys;
    bool enhanced;
    std::uint64_t poll;
  } cases[] = {
      {{key(100, "Esc")}, true, 100},
      {{key(7, "?"), key(9, "x")}, true, 7},
      // Ctrl-Up and Ctrl-Break are dropped by the poll.
      {{key(5, "Ctrl-Up"), key(6, "Ctrl-Break"), key(300, "a")}, true, 300},
      {{key(40, "F1")}, true, 40},
      {{key(40, "F1")}, false, 0},  // a basic keyboard's BIOS may change an extended key
      {{key(40, "Grey-Up"), key(50, "A")}, true, 40},
      {{}, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::pollThatEndsTheLoop(c.keys, c.enhanced), c.poll)
        << (c.keys.empty() ? 0 : c.keys.front().poll);
  }
}

}  // namespace
