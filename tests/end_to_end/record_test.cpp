// --record on the real binary: the GIF against the program's own screenshots at the same
// frame counts, read back by the GIF library's decoder; the bad values; a run ended by a
// signal; a disk that fills up on the way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gif_reading.h"
#include "run_binary.h"
#include "webp_reading.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::readGif;
using testing_support::readIndexedPng;
using testing_support::shell;
using testing_support::shellQuote;
using testing_support::ShellResult;
using testing_support::TemporaryDirectory;

std::size_t filesIn(const TemporaryDirectory& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator{}));
}

// Image `k` (from 0) of `movie` against a screenshot, pixel for pixel, and the colour table
// against the screenshot's palette.
void expectScreen(const testing_support::GifMovie& movie, std::size_t k, const std::string& png) {
  ASSERT_LT(k, movie.images.size());
  const auto shot = readIndexedPng(png);
  ASSERT_TRUE(shot) << png;
  ASSERT_EQ(movie.width, shot->width);
  ASSERT_EQ(movie.height, shot->height);
  EXPECT_EQ(movie.colours, shot->palette) << png;
  const auto& screen = movie.images[k].screen;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < screen.size(); ++i) differing += screen[i] != shot->indices[i];
  EXPECT_EQ(differing, 0u) << "image " << k + 1 << " against " << png;
}

TEST(RecordEndToEnd, ImageKIsTheScreenshotAfterKTimesNFrames) {
  const struct {
    std::string every;  // the --record-every option, if any
    int n, frames;
    std::vector<int> delays;  // hundredths of a second
  } cases[] = {
      {"", 20, 100, {2, 2, 2, 2, 2}},  // the default: every 20th frame, 20 ms each
      // And a last image, after frame 100, shown for its 10 frames.
      {"--record-every 30", 30, 100, {3, 3, 3, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("every " + std::to_string(c.n));
    TemporaryDirectory dir;
    std::string script =
        "\"$SMEAR\" --headless --frames " + std::to_string(c.frames) + " --record r.gif " + c.every;
    std::vector<int> shotFrames;
    for (int k = 1; k * c.n <= c.frames; ++k) shotFrames.push_back(k * c.n);
    if (c.frames % c.n != 0) shotFrames.push_back(c.frames);
    for (const int frames : shotFrames) {
      script += " && \"$SMEAR\" --headless --frames " + std::to_string(frames) + " --screenshot " +
                std::to_string(frames) + ".png";
    }
    const ShellResult r = shell(dir, script);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string error;
    const auto movie = readGif(readFile(dir.file("r.gif")), &error);
    ASSERT_TRUE(movie) << error;
    EXPECT_TRUE(movie->loopsForever);
    ASSERT_EQ(movie->images.size(), shotFrames.size());
    for (std::size_t k = 0; k < shotFrames.size(); ++k) {
      EXPECT_EQ(movie->images[k].delay, c.delays[k]);
      expectScreen(*movie, k, dir.file(std::to_string(shotFrames[k]) + ".png"));
    }
  }
}

// A WebP, as libwebp's decoder shows it: the screenshots' colours, each until its frame.
TEST(RecordEndToEnd, AWebpShowsTheScreenshotsForTheirTimes) {
  TemporaryDirectory dir;
  std::string script = "\"$SMEAR\" --headless --frames 70 --record r.webp";
  for (const int frames : {20, 40, 60, 70}) {
    script += " && \"$SMEAR\" --headless --frames " + std::to_string(frames) + " --screenshot " +
              std::to_string(frames) + ".png";
  }
  const ShellResult r = shell(dir, script);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto movie = testing_support::readWebp(readFile(dir.file("r.webp")));
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->loopCount, 0);
  ASSERT_EQ(movie->frames.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const int frames = std::vector<int>{20, 40, 60, 70}[k];
    EXPECT_EQ(movie->frames[k].endsAt, frames) << "frame " << k + 1;
    const auto shot = readIndexedPng(dir.file(std::to_string(frames) + ".png"));
    ASSERT_TRUE(shot);
    ASSERT_EQ(movie->frames[k].screen.size(), shot->indices.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < shot->indices.size(); ++i) {
      differing += movie->frames[k].screen[i] != shot->palette[shot->indices[i]];
    }
    EXPECT_EQ(differing, 0u) << "frame " << k + 1;
  }
}

// The name's extension chooses the format; where the name says none, --record-format does;
// the window's Ctrl-Del keeps to GIF unless told.
TEST(RecordEndToEnd, TheFormatIsTheNamesOrTheOptions) {
  const struct {
    const char* arguments;
    const char* file;  // empty: standard output
    const char* signature;
  } cases[] = {
      {"--record r.webp", "r.webp", "RIFF"},
      {"--record R.WEBP", "R.WEBP", "RIFF"},
      {"--record r.gif", "r.gif", "GIF89a"},
      {"--record r.webp --record-format webp", "r.webp", "RIFF"},
      {"--record r.png", "r.png", "GIF89a"},
      {"--record -", "", "GIF89a"},
      {"--record - --record-format webp", "", "RIFF"},
      {"--record - --record-format gif", "", "GIF89a"},
  };
  for (const auto& c : cases) {
    TemporaryDirectory dir;
    const ShellResult r =
        shell(dir, std::string("\"$SMEAR\" --headless --frames 60 ") + c.arguments);
    ASSERT_EQ(r.status, 0) << c.arguments << ": " << r.err;
    const std::string bytes = *c.file == '\0' ? r.out : readFile(dir.file(c.file));
    EXPECT_EQ(bytes.substr(0, std::string(c.signature).size()), c.signature) << c.arguments;
  }
}

// The last image, the screen after frame 1,005, is shown for its 5 frames: 1,005 ms in all in
// the WebP, and in the GIF's hundredths 101 (the last delay 1, where the times add up).
TEST(RecordEndToEnd, TheLastImageIsShownForItsFrames) {
  TemporaryDirectory dir;
  const ShellResult r = shell(dir,
                              "\"$SMEAR\" --headless --frames 1005 --record r.gif && "
                              "\"$SMEAR\" --headless --frames 1005 --record r.webp");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto gif = readGif(readFile(dir.file("r.gif")));
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->images.size(), 51u);
  int hundredths = 0;
  for (const auto& image : gif->images) hundredths += image.delay;
  EXPECT_EQ(hundredths, 101);
  EXPECT_EQ(gif->images.back().delay, 1);
  const auto webp = testing_support::readWebp(readFile(dir.file("r.webp")));
  ASSERT_TRUE(webp);
  ASSERT_EQ(webp->frames.size(), 51u);
  EXPECT_EQ(webp->frames[49].endsAt, 1000);
  EXPECT_EQ(webp->frames.back().endsAt, 1005);
}

// scripts/gif-size.sh on a run of 10,000 frames: the GIF no larger than gifsicle -O3 makes it.
TEST(RecordEndToEnd, TheGifIsNoLargerThanTheOptimiserMakesIt) {
  if (std::system("command -v gifsicle > /dev/null 2>&1") != 0) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "gifsicle is missing";
    GTEST_SKIP() << "gifsicle is missing (bash scripts/install-dependencies.sh --tests)";
  }
  TemporaryDirectory dir;
  const ShellResult r =
      shell(dir, "SMEAR=\"$SMEAR\" bash " +
                     shellQuote(std::string(SMEAR_SOURCE_DIR) + "/scripts/gif-size.sh") + " 10000");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("10,000 "), std::string::npos) << r.out;
}

TEST(RecordEndToEnd, TheLastImageIsTheScreenWhenTheEndingBegins) {
  // After "?" the credit line is written, and the key script has no key left for the wait.
  TemporaryDirectory dir;
  const ShellResult r = shell(
      dir, "\"$SMEAR\" --headless --stdout console --keys 40:? --record r.gif --screenshot s.png");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto movie = readGif(readFile(dir.file("r.gif")));
  ASSERT_TRUE(movie);
  ASSERT_EQ(movie->images.size(), 3u);  // after 20 and 40 frames, and with the credit line
  expectScreen(*movie, 2, dir.file("s.png"));
  EXPECT_NE(movie->images[2].screen, movie->images[1].screen);
}

TEST(RecordEndToEnd, OnStandardOutput) {
  TemporaryDirectory dir;
  const ShellResult r = shell(dir, "\"$SMEAR\" --headless --frames 60 --record -");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto movie = readGif(r.out);
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->images.size(), 3u);
  EXPECT_EQ(filesIn(dir), 0u);
}

TEST(RecordEndToEnd, BadValuesAreABadCommandLine) {
  const struct {
    const char* arguments;
    const char* said;  // in the message
  } cases[] = {
      {"--record r.gif --record-every 0", "--record-every"},
      {"--record r.gif --record-every -1", "--record-every"},
      {"--record r.gif --record-every abc", "--record-every"},
      {"--record r.gif --record-every 1.5", "--record-every"},
      {"--record r.gif --record-every ''", "--record-every"},
      {"--record r.gif --record-every 655351", "--record-every"},
      {"--record ''", "--record"},
      {"--record r.gif --record-format webp", "names a GIF file"},
      {"--record r.webp --record-format gif", "names a WebP file"},
      {"--record r.webp --record-format png", "--record-format"},
      {"--record t --trace t", "name one file"},
      {"--record s.png --screenshot ./s.png", "name one file"},
  };
  for (const auto& c : cases) {
    TemporaryDirectory dir;
    const ShellResult r =
        shell(dir, std::string("\"$SMEAR\" --headless --frames 40 ") + c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.arguments << ": " << r.err;
    EXPECT_EQ(filesIn(dir), 0u) << c.arguments;
  }
  // What is accepted, said with the refusal.
  TemporaryDirectory dir;
  const ShellResult r = shell(dir, "\"$SMEAR\" --headless --record r.gif --record-every 0");
  EXPECT_NE(r.err.find("a whole number of frames from 1"), std::string::npos) << r.err;
}

TEST(RecordEndToEnd, APathThatCannotBeWrittenEndsTheRunBeforeItsFirstFrame) {
  TemporaryDirectory dir;
  // No key ends the run: only the check at the start can.
  const ShellResult r = shell(dir, "\"$SMEAR\" --headless --record nowhere/r.gif");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("'nowhere/r.gif'"), std::string::npos) << r.err;
}

// The run ended from outside while it draws: the program ends as it does on a request, and
// the GIF holds every image up to the screen at the ending, as its screenshot shows it; then it
// ends by the signal (the shell shows 128 + its number).
TEST(RecordEndToEnd, ARunEndedBySignalLeavesAWholeGif) {
  for (const auto& [signal, status] : {std::pair{"INT", 130}, std::pair{"TERM", 143}}) {
    SCOPED_TRACE(signal);
    TemporaryDirectory dir;
    // Signalled once the GIF's temporary, which has no name, has grown past a few hundred
    // images: the largest file the process holds open.
    const ShellResult r = shell(
        dir, std::string("\"$SMEAR\" --headless --record r.gif --screenshot s.png & pid=$!; ") +
                 "for i in $(seq 6000); do "
                 "  size=$(stat -L -c %s /proc/$pid/fd/* 2>/dev/null | sort -n | tail -1); "
                 "  [ \"${size:-0}\" -gt 1000000 ] && break; sleep 0.01; "
                 "done; kill -" +
                 signal + " $pid; wait $pid");
    EXPECT_EQ(r.status, status) << r.err;
    std::string error;
    const auto movie = readGif(readFile(dir.file("r.gif")), &error);
    ASSERT_TRUE(movie) << error;
    EXPECT_GT(movie->images.size(), 100u);
    expectScreen(*movie, movie->images.size() - 1, dir.file("s.png"));
    EXPECT_EQ(filesIn(dir), 2u);  // the GIF and the screenshot, no temporary
  }
}

// A disk that fills up: the largest file the run may write (RLIMIT_FSIZE, its signal
// ignored, so that the write fails as on a full disk). The run ends at once, with no half
// file; without the end it would draw for as long as the test waits.
TEST(RecordEndToEnd, ADiskThatFillsUpEndsTheRunWithNoHalfFile) {
  TemporaryDirectory dir;
  const ShellResult r = shell(dir,
                              "trap '' XFSZ; ulimit -f 512; "
                              "\"$SMEAR\" --headless --frames 1000000000 --record r.gif");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("cannot write 'r.gif': File too large"), std::string::npos) << r.err;
  EXPECT_EQ(filesIn(dir), 0u);
  // Written in place, as on a device that is full.
  const ShellResult full =
      shell(dir, "\"$SMEAR\" --headless --frames 1000000000 --record /dev/full");
  EXPECT_EQ(full.status, 3);
  EXPECT_NE(full.err.find("cannot write '/dev/full': No space left on device"), std::string::npos)
      << full.err;
}

}  // namespace
