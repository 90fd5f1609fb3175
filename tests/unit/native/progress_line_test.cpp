// The progress line of a long headless run: what it says at any width, the sizes it gives,
// the summary, and at which poll the run that it counts ends.
#include "host/run/progress_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/shared/key_script.h"
#include "platform/key_names.h"

namespace {

using Figures = host::ProgressLine::Figures;

// Leaves the recording fields of Figures at their defaults, and the cases built straight from it
// expect no recording part.
Figures run(std::uint64_t done, std::uint64_t total, double framesPerSecond) {
  Figures f;
  f.done = done;
  f.total = total;
  f.framesPerSecond = framesPerSecond;
  return f;
}

TEST(ProgressLine, SaysTheShareDoneTheFramesTheRateTheTimeLeftAndTheRecording) {
  // At this rate the 44,934,464 frames still to do take 37.7 s, shown as 38 s. The share done is
  // 0.15%, shown as 0%.
  const Figures plain = run(65536, 45000000, 1190476.2);
  Figures gif = plain;
  gif.recording = true;
  gif.written = 12'345'678;
  gif.expected = 8'476'543'210;
  // Nothing is written yet here, so the text gives only the size expected at the end, not a size
  // so far.
  Figures webp = plain;
  webp.recording = true;
  webp.expected = 27'500'000;
  const struct {
    Figures figures;
    // The gif line without frames and rate is exactly 40 characters long, so it fits 40 columns
    // and loses its name at 39. At 1 column not even "0%" fits, and the text is empty.
    int columns;
    const char* text;
  } cases[] = {
      {plain, 200, "smear: 0%, 65,536 of 45,000,000 frames, 1,190,476 a second, 38 s left"},
      {run(1000, 3000000, 10000), 200,
       "smear: 0%, 1,000 of 3,000,000 frames, 10,000 a second, 5 min 0 s left"},
      {run(0, 100, 0), 200, "smear: 0%, 0 of 100 frames, 0 a second"},
      {run(5, 8000000000, 1000), 200,
       "smear: 0%, 5 of 8,000,000,000 frames, 1,000 a second, 2,222 h 13 min left"},
      {run(150000, 200000, 100000), 200,
       "smear: 75%, 150,000 of 200,000 frames, 100,000 a second, 1 s left"},
      {gif, 200,
       "smear: 0%, 65,536 of 45,000,000 frames, 1,190,476 a second, 38 s left, recording 12.3 MB "
       "of about 8.5 GB"},
      {webp, 200,
       "smear: 0%, 65,536 of 45,000,000 frames, 1,190,476 a second, 38 s left, recording, about "
       "27.5 MB at the end"},
      // Narrower, the rate goes first, then the frames, the name, the recording, the time.
      {gif, 80, "smear: 0%, 65,536 of 45,000,000 frames, 38 s left, 12.3 MB of ~8.5 GB"},
      {gif, 40, "smear: 0%, 38 s left, 12.3 MB of ~8.5 GB"},
      {gif, 39, "0%, 38 s left, 12.3 MB of ~8.5 GB"},
      {gif, 20, "0%, 38 s left"},
      {gif, 5, "0%"},
      {gif, 1, ""},
  };
  for (const auto& c : cases) {
    const std::string text = host::ProgressLine::text(c.figures, c.columns);
    EXPECT_EQ(text, c.text) << c.columns << " columns";
    // size() counts bytes, which equal columns because the expected texts are plain ASCII.
    EXPECT_LE(static_cast<int>(text.size()), c.columns);
  }
}

TEST(ProgressLine, SaysSizesAndSumsTheRunUp) {
  const struct {
    // Units step by 1000, with one decimal below 100 and none from there on. 999,960 would round
    // to 1000 kB, so it moves up to 1.0 MB.
    std::uint64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 B"},          {999, "999 B"},           {1000, "1.0 kB"},
               {85'049, "85.0 kB"}, {850'490, "850 kB"},      {12'345'678, "12.3 MB"},
               {999'960, "1.0 MB"}, {1'234'567'890, "1.2 GB"}};
  for (const auto& c : sizes) EXPECT_EQ(host::ProgressLine::bytesText(c.bytes), c.text);
  EXPECT_EQ(host::ProgressLine::summary(200000, 1.6, 4'700'000),
            "smear: 200,000 frames in 1.60 s (125,000 a second), recording 4.7 MB");
  // Without a recording size the summary leaves that part out. 125 s is split into minutes and
  // seconds, and 3,000,000 / 125 gives the rate.
  EXPECT_EQ(host::ProgressLine::summary(3000000, 125, std::nullopt),
            "smear: 3,000,000 frames in 2 min 5 s (24,000 a second)");
  // The last argument is the width. At 50 columns the rate is dropped, which leaves 49 characters.
  EXPECT_EQ(host::ProgressLine::summary(200000, 1.6, 4'700'000, 50),
            "smear: 200,000 frames in 1.60 s, recording 4.7 MB");
  EXPECT_EQ(host::ProgressLine::summary(200000, 1.6, 4'700'000, 39),
            "smear: 200,000 frames, 1.60 s, 4.7 MB");
  // Dropping the name takes the 37 characters of the line above to exactly 30.
  EXPECT_EQ(host::ProgressLine::summary(200000, 1.6, 4'700'000, 30),
            "200,000 frames, 1.60 s, 4.7 MB");
}

// What a recording is expected to take, against what the program's own took (scripts and the
// README have these): within a fifth, either way.
TEST(ProgressLine, ExpectsRecordingsOfTheSizeTheyHave) {
  const struct {
    host::RecordingFormat format;
    // Size does not follow the number of images: a hundredth of the images still takes about a
    // fifth of the bytes (19,454,180 against 92,558,313).
    std::uint64_t frames, framesPerImage, bytes;
  } cases[] = {
      {host::RecordingFormat::Gif, 100000, 20, 23'767'549},
      {host::RecordingFormat::Gif, 100000, 1, 92'558'313},
      {host::RecordingFormat::Gif, 100000, 100, 19'454'180},
      {host::RecordingFormat::Gif, 1000000, 20, 250'165'417},
      {host::RecordingFormat::Webp, 100000, 20, 18'884'766},
  };
  for (const auto& c : cases) {
    const double expected = static_cast<double>(
        host::ProgressLine::expectedRecordingBytes(c.format, c.frames, c.framesPerImage));
    // Comparing the ratio with 1 makes the absolute tolerance of EXPECT_NEAR a relative one, the
    // same for 19 MB and 250 MB.
    EXPECT_NEAR(expected / static_cast<double>(c.bytes), 1.0, 0.2)
        << c.frames << " frames, every " << c.framesPerImage;
  }
}

TEST(ProgressLine, TheLoopEndsAtTheFirstKeyItsPollReports) {
  const auto key = [](std::uint64_t poll, const char* name) {
    // The lookup is dereferenced unchecked, so a name used in the cases must be one that
    // keyCodeForName knows.
    return host::ScriptedKey{poll, *platform::keyCodeForName(name)};
  };
  const struct {
    std::vector<host::ScriptedKey> keys;
    bool enhanced;
    // 0 stands for no poll that the script is sure to end the loop at, as with no keys or F1 on a
    // basic keyboard.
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
    // front() is undefined on an empty vector, so the case without keys prints 0 instead.
    EXPECT_EQ(host::pollThatEndsTheLoop(c.keys, c.enhanced), c.poll)
        << (c.keys.empty() ? 0 : c.keys.front().poll);
  }
}

}  // namespace
