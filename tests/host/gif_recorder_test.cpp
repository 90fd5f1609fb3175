// The recorder on the program's own machine: the box each image is cut to, and the GIF it
// writes, decoded by the GIF library, image after image against the screen it recorded.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "drawing_testing.h"
#include "gif_reading.h"
#include "host/output/output_file.h"
#include "host/recording/recorded_picture.h"
#include "host/recording/screen_recorder.h"
#include "host/shared/screen_image.h"
#include "smear/smear_program.h"
#include "test_files.h"
#include "webp_reading.h"

namespace {

using drawing_testing::ScreenKeepingHost;
using testing_support::readFile;
using testing_support::readGif;
using testing_support::TemporaryDirectory;

struct Box {
  int left, top, width, height;
  friend bool operator==(const Box&, const Box&) = default;
};

Box boxOf(const host::ImageCut& cut) {
  return {cut.left, cut.top, cut.width, cut.height};
}

constexpr platform::PixelBox kWholeScreen{0, 0, 639, 479};

TEST(RecordedPicture, TheBoxHoldsExactlyThePixelsThatChanged) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> pixels;
    Box box;
  } cases[] = {
      {"the first pixel", {{0, 0}}, {0, 0, 1, 1}},
      {"the last pixel", {{639, 479}}, {639, 479, 1, 1}},
      {"the last of a byte", {{7, 3}}, {7, 3, 1, 1}},
      {"the first of a byte", {{8, 3}}, {8, 3, 1, 1}},
      {"across a word", {{63, 10}, {64, 12}}, {63, 10, 2, 3}},
      {"far apart", {{5, 470}, {630, 2}}, {5, 2, 626, 469}},
  };
  ScreenKeepingHost host;
  testing_support::startInMode12(host);
  for (const auto& c : cases) {
    host::RecordedPicture recorded;
    host::ImageCut cut;
    drawing_testing::fillScreen(3);
    ASSERT_TRUE(recorded.cut(drawing_testing::screen(), kWholeScreen, cut));
    EXPECT_EQ(boxOf(cut), (Box{0, 0, 640, 480})) << "the first cut is the whole picture";
    EXPECT_FALSE(recorded.cut(drawing_testing::screen(), kWholeScreen, cut)) << c.name;
    // In one plane only: any plane's change is a change.
    for (const auto& [x, y] : c.pixels) drawing_testing::setPixel(x, y, 3 ^ 8);
    ASSERT_TRUE(recorded.cut(drawing_testing::screen(), kWholeScreen, cut)) << c.name;
    EXPECT_EQ(boxOf(cut), c.box) << c.name;
    EXPECT_FALSE(recorded.cut(drawing_testing::screen(), kWholeScreen, cut)) << c.name;
  }
}

// The frame notes where it draws: cut to what it noted, each image is what a comparison of the
// whole screen finds, whether the images come often or seldom.
TEST(RecordedPicture, WhatTheFramesNoteAsDrawnHoldsEveryChange) {
  ScreenKeepingHost host;
  testing_support::startInMode12(host);
  for (const int framesPerImage : {1, 7, 40}) {
    host::RecordedPicture noted, whole;
    host::ImageCut fromNoted, fromWhole;
    host::ImageEncoder encoder;
    for (int image = 0; image < 300; ++image) {
      for (int frame = 0; frame < framesPerImage; ++frame) smear::drawFrame();
      const bool changed =
          noted.cut(drawing_testing::screen(), platform::pc.vga.takeDrawn(), fromNoted);
      ASSERT_EQ(changed, whole.cut(drawing_testing::screen(), kWholeScreen, fromWhole));
      if (!changed) continue;
      ASSERT_EQ(boxOf(fromNoted), boxOf(fromWhole)) << framesPerImage << " " << image;
      // The same pixels, and the same ones marked as stayed.
      host::EncodedImage a, b;
      encoder.encode(fromNoted, a);
      encoder.encode(fromWhole, b);
      ASSERT_EQ(a.codes, b.codes) << framesPerImage << " " << image;
      ASSERT_EQ(a.transparent, b.transparent) << framesPerImage << " " << image;
    }
  }
}

// Which stayed pixels an image leaves transparent (T here), row by row over a box 12 wide:
// digits are colours, a stayed pixel is lower case (its colour a letter from a), a changed one
// upper case.
TEST(ImageEncoder, LeavesTransparentTheRunsOfStayedPixelsThatCompressBetter) {
  const struct {
    const char* name;
    const char* box;  // rows of 12
    const char* marked;
  } cases[] = {
      {"to the row's end, from 4", "Aaaaaaaaaaab", "ATTTTTTTTTTT"},
      {"to the row's end, 3", "ABCDEFGHIabc", "ABCDEFGHIabc"},
      {"between changes, 7", "AbcdefghIJKL", "AbcdefghIJKL"},
      {"between changes, 8", "AbcdefghiJKL", "ATTTTTTTTJKL"},
      {"over a row's end", "ABCDEFGHIJabcdBCDEFGHIJKLM", "ABCDEFGHIJTTTTBCDEFGHIJKLM"},
      {"one colour beside its own", "BbbbbbbbbbbC", "BbbbbbbbbbbC"},
      {"one colour beside another", "AbbbbbbbbbbC", "ATTTTTTTTTTC"},
  };
  for (const auto& c : cases) {
    const std::string box = c.box;
    std::vector<std::uint8_t> pixels, stayed;
    for (const char p : box) {
      const bool still = std::islower(static_cast<unsigned char>(p)) != 0;
      pixels.push_back(static_cast<std::uint8_t>(std::tolower(p) - 'a'));
      stayed.push_back(still ? 1 : 0);
    }
    std::vector<std::uint64_t> bits(stayed.size() / 64 + 2, 0);
    for (std::size_t i = 0; i < stayed.size(); ++i)
      bits[i / 64] |= std::uint64_t{stayed[i]} << (i % 64);
    std::vector<host::GifLzwCompressor::Stretch> stretches;
    host::ImageEncoder::markStayedRuns(pixels, bits, 12, 15, stretches);
    std::string marked;
    for (std::size_t i = 0; i < box.size(); ++i) {
      marked += pixels[i] == 15 ? 'T' : box[i];
    }
    EXPECT_EQ(marked, c.marked) << c.name;
  }
}

// The screens after each N-th frame of a run, and the screen at its end.
struct RecordedRun {
  std::vector<host::IndexedImage> screens;
  std::string gif;
  std::string error;
};

RecordedRun recordRun(int framesPerImage, int frames, int threads,
                      host::RecordingFormat format = host::RecordingFormat::Gif) {
  ScreenKeepingHost host;
  testing_support::startInMode12(host);
  TemporaryDirectory dir;
  host::OutputFile file;
  RecordedRun run;
  run.error = file.open(dir.file("r.gif"));
  if (!run.error.empty()) return run;
  {
    host::ScreenRecorder recorder(file, static_cast<std::uint64_t>(framesPerImage), format,
                                  threads);
    for (int frame = 1; frame <= frames; ++frame) {
      smear::drawFrame();
      recorder.frameDrawn(platform::pc.vga);
      if (frame % framesPerImage == 0) run.screens.push_back(host::captureScreen(platform::pc.vga));
    }
    if (frames % framesPerImage != 0) run.screens.push_back(host::captureScreen(platform::pc.vga));
    recorder.stop(platform::pc.vga);
    run.error = recorder.finish(platform::pc.vga);
  }
  run.gif = readFile(dir.file("r.gif"));
  return run;
}

TEST(ScreenRecorder, EachImageIsTheScreenAfterItsFramesShownForItsTime) {
  const struct {
    int framesPerImage, frames;
    std::vector<int> delays;  // hundredths of a second
  } cases[] = {
      {20, 100, {2, 2, 2, 2, 2}},
      // The last image, the screen after frame 107, shown for its 7 frames: 107 ms in all,
      // 11 hundredths.
      {20, 107, {2, 2, 2, 2, 2, 1}},
      {15, 61, {2, 1, 2, 1, 0}},            // 15 ms as the hundredths allow: 30 ms every two
      {1, 9, {0, 0, 0, 0, 1, 0, 0, 0, 0}},  // a millisecond each: a hundredth in ten
      {300, 250, {25}},                     // fewer frames than an image: the last one alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("every " + std::to_string(c.framesPerImage) + ", " + std::to_string(c.frames) +
                 " frames");
    const RecordedRun run = recordRun(c.framesPerImage, c.frames, 2);
    ASSERT_EQ(run.error, "");
    std::string error;
    const auto movie = readGif(run.gif, &error);
    ASSERT_TRUE(movie) << error;
    EXPECT_EQ(movie->width, 640);
    EXPECT_EQ(movie->height, 480);
    EXPECT_TRUE(movie->loopsForever);
    const host::IndexedImage& last = run.screens.back();
    ASSERT_EQ(movie->colours.size(), 16u);
    for (int i = 0; i < 16; ++i) {
      const host::Rgb8 c = last.palette[i];
      EXPECT_EQ(movie->colours[i], (testing_support::Rgb{c.red, c.green, c.blue})) << i;
    }
    ASSERT_EQ(movie->images.size(), run.screens.size());
    for (std::size_t k = 0; k < movie->images.size(); ++k) {
      EXPECT_EQ(movie->images[k].screen, run.screens[k].pixels) << "image " << k + 1;
      EXPECT_EQ(movie->images[k].delay, c.delays[k]) << "image " << k + 1;
      EXPECT_EQ(movie->images[k].disposal, DISPOSE_DO_NOT);
    }
  }
}

// The same runs as a WebP, read back by libwebp's animation decoder: the screens in their
// colours, each until the time its frames end; the decoder shows a screen that did not change
// as one frame, for the time of both.
TEST(ScreenRecorder, AWebpShowsTheSameScreensForTheSameTimes) {
  const struct {
    int framesPerImage, frames, threads;
  } cases[] = {{20, 100, 1}, {20, 107, 0}, {15, 61, 1}, {1, 9, 1}, {300, 250, 0}, {300, 650, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("every " + std::to_string(c.framesPerImage) + ", " + std::to_string(c.frames) +
                 " frames");
    const RecordedRun run =
        recordRun(c.framesPerImage, c.frames, c.threads, host::RecordingFormat::Webp);
    ASSERT_EQ(run.error, "");
    const auto movie = testing_support::readWebp(run.gif);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->width, 640);
    EXPECT_EQ(movie->height, 480);
    // What a viewer shows until when: the screens in colour, those that did not change merged.
    struct Shown {
      int until;
      std::vector<std::array<std::uint8_t, 3>> screen;
    };
    std::vector<Shown> expected;
    for (std::size_t k = 0; k < run.screens.size(); ++k) {
      const host::IndexedImage& image = run.screens[k];
      const int until = std::min(static_cast<int>(k + 1) * c.framesPerImage, c.frames);
      std::vector<std::array<std::uint8_t, 3>> screen(image.pixels.size());
      for (std::size_t i = 0; i < screen.size(); ++i) {
        const host::Rgb8 colour = image.palette[image.pixels[i]];
        screen[i] = {colour.red, colour.green, colour.blue};
      }
      if (!expected.empty() && expected.back().screen == screen) {
        expected.back().until = until;
      } else {
        expected.push_back({until, std::move(screen)});
      }
    }
    ASSERT_EQ(movie->frames.size(), expected.size());
    // One screen alone makes a still picture, which has no time.
    if (expected.size() > 1) {
      EXPECT_EQ(movie->loopCount, 0);
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
      if (expected.size() > 1) {
        EXPECT_EQ(movie->frames[k].endsAt, expected[k].until) << "frame " << k + 1;
      }
      EXPECT_TRUE(movie->frames[k].screen == expected[k].screen) << "frame " << k + 1;
    }
  }
}

// Two recordings of one run at once, as the window's key makes one beside --record's, each at
// its own pace: each image of either is the screen it was taken from.
TEST(ScreenRecorder, TwoRecordingsAtOnceEachSeeEveryChange) {
  ScreenKeepingHost host;
  testing_support::startInMode12(host);
  TemporaryDirectory dir;
  host::OutputFile fileA, fileB;
  ASSERT_EQ(fileA.open(dir.file("a.gif")), "");
  ASSERT_EQ(fileB.open(dir.file("b.gif")), "");
  std::vector<host::IndexedImage> screensA, screensB;
  {
    host::ScreenRecorder a(fileA, 5, host::RecordingFormat::Gif, 1),
        b(fileB, 7, host::RecordingFormat::Gif, 1);
    for (int frame = 1; frame <= 140; ++frame) {
      smear::drawFrame();
      a.frameDrawn(platform::pc.vga);
      b.frameDrawn(platform::pc.vga);
      if (frame % 5 == 0) screensA.push_back(host::captureScreen(platform::pc.vga));
      if (frame % 7 == 0) screensB.push_back(host::captureScreen(platform::pc.vga));
    }
    a.stop(platform::pc.vga);
    b.stop(platform::pc.vga);
    ASSERT_EQ(a.finish(platform::pc.vga), "");
    ASSERT_EQ(b.finish(platform::pc.vga), "");
  }
  for (const auto& [name, screens] :
       {std::pair{"a.gif", &screensA}, std::pair{"b.gif", &screensB}}) {
    const auto movie = readGif(readFile(dir.file(name)));
    ASSERT_TRUE(movie) << name;
    ASSERT_EQ(movie->images.size(), screens->size()) << name;
    for (std::size_t k = 0; k < screens->size(); ++k) {
      ASSERT_TRUE(movie->images[k].screen == (*screens)[k].pixels) << name << " image " << k;
    }
  }
}

TEST(ScreenRecorder, TheFileIsTheSameWhateverTheNumberOfThreads) {
  const RecordedRun alone = recordRun(20, 2000, 0);
  ASSERT_EQ(alone.error, "");
  for (const int threads : {1, 5}) {
    const RecordedRun shared = recordRun(20, 2000, threads);
    ASSERT_EQ(shared.error, "");
    EXPECT_TRUE(shared.gif == alone.gif) << threads << " threads";
  }
}

TEST(ScreenRecorder, AnUnchangedScreenIsOneUnchangedPixel) {
  ScreenKeepingHost host;
  testing_support::startInMode12(host);
  TemporaryDirectory dir;
  host::OutputFile file;
  ASSERT_EQ(file.open(dir.file("r.gif")), "");
  host::ScreenRecorder recorder(file, 2, host::RecordingFormat::Gif, 0);
  drawing_testing::fillScreen(6);
  for (int frame = 0; frame < 4; ++frame) recorder.frameDrawn(platform::pc.vga);
  // The screen as the last image showed it: no image more.
  recorder.stop(platform::pc.vga);
  ASSERT_EQ(recorder.finish(platform::pc.vga), "");
  const auto movie = readGif(readFile(dir.file("r.gif")));
  ASSERT_TRUE(movie);
  ASSERT_EQ(movie->images.size(), 2u);
  const auto& second = movie->images[1];
  EXPECT_EQ((Box{second.left, second.top, second.width, second.height}), (Box{0, 0, 1, 1}));
  EXPECT_EQ(second.screen, std::vector<std::uint8_t>(640 * 480, 6));
}

TEST(ScreenRecorder, ARunThatNeverReachedTheGraphicsShowsItsTextScreen) {
  ScreenKeepingHost host;
  testing_support::powerOnReportingToStream(host);
  TemporaryDirectory dir;
  host::OutputFile file;
  ASSERT_EQ(file.open(dir.file("r.gif")), "");
  host::ScreenRecorder recorder(file, 20, host::RecordingFormat::Gif, 0);
  ASSERT_EQ(recorder.finish(platform::pc.vga), "");
  const auto movie = readGif(readFile(dir.file("r.gif")));
  ASSERT_TRUE(movie);
  const host::IndexedImage text = host::captureScreen(platform::pc.vga);
  EXPECT_EQ(movie->width, 640);
  EXPECT_EQ(movie->height, 400);
  ASSERT_EQ(movie->images.size(), 1u);
  EXPECT_EQ(movie->images[0].screen, text.pixels);
}

TEST(ScreenRecorder, AWriteThatFailsEndsTheRecording) {
  ScreenKeepingHost host;
  testing_support::startInMode12(host);
  host::OutputFile file;
  ASSERT_EQ(file.open("/dev/full"), "");
  host::ScreenRecorder recorder(file, 1, host::RecordingFormat::Gif, 0);
  // What is written is held up to 256 KiB before it goes to the device: some thousands of images.
  for (int frame = 0; frame < 5000 && !recorder.failed(); ++frame) {
    smear::drawFrame();
    recorder.frameDrawn(platform::pc.vga);
  }
  EXPECT_TRUE(recorder.failed()) << "a full device, and no failure after 5,000 images";
  const std::string failure = recorder.finish(platform::pc.vga);
  EXPECT_NE(failure.find("cannot write '/dev/full': No space left on device"), std::string::npos)
      << failure;
}

}  // namespace
