// The recording's GIF encoding as a viewer reads it back through the GIF library's decoder:
// the LZW code streams, over every length at which the codes widen or the dictionary starts
// afresh, and the file around them (colour table, delays, transparency, the loop).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gif_reading.h"
#include "host/recording/gif_lzw.h"
#include "host/recording/gif_writer.h"

namespace {

using testing_support::GifMovie;
using testing_support::readGif;

std::array<host::Rgb8, 16> someColours() {
  std::array<host::Rgb8, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    colours[i] = {static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i),
                  static_cast<std::uint8_t>(i * 5)};
  }
  return colours;
}

struct Written {
  std::string bytes, error;
};

// A GIF of `width` x `height` with the given images, written into memory.
Written writeGif(int width, int height, const std::vector<host::EncodedImage>& images,
                 const std::vector<int>& delays) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  Written w;
  {
    host::GifWriter writer;
    w.error = writer.begin(stream, width, height, someColours());
    for (std::size_t i = 0; i < images.size() && w.error.empty(); ++i) {
      w.error = writer.add(images[i], delays[i]);
    }
    if (w.error.empty()) w.error = writer.end();
  }
  std::fclose(stream);
  w.bytes.assign(buffer, size);
  std::free(buffer);
  return w;
}

host::EncodedImage compressed(const std::vector<std::uint8_t>& pixels, int width, int height,
                              host::GifLzwCompressor& compressor, int codeSize = 4) {
  host::EncodedImage image;
  image.width = width;
  image.height = height;
  image.codeSize = codeSize;
  compressor.compress(pixels, codeSize, image.codes);
  return image;
}

// The pixels back from the decoder, for one image covering the screen: a row, or rows of a
// thousand (a GIF is at most 65,535 pixels wide).
std::vector<std::uint8_t> roundTrip(const std::vector<std::uint8_t>& pixels,
                                    host::GifLzwCompressor& compressor, int codeSize = 4) {
  const int count = static_cast<int>(pixels.size());
  const int width = count <= 65535 ? count : 1000;
  const int height = count / width;
  EXPECT_EQ(width * height, count);
  const Written w =
      writeGif(width, height, {compressed(pixels, width, height, compressor, codeSize)}, {0});
  EXPECT_EQ(w.error, "");
  std::string error;
  const auto movie = readGif(w.bytes, &error);
  EXPECT_TRUE(movie) << error;
  if (!movie || movie->images.size() != 1) return {};
  return movie->images[0].screen;
}

TEST(GifLzw, EveryLengthComesBackAsItWent) {
  // Up to past the length where the codes first reach 12 bits; noise makes a new code at
  // nearly every other pixel. One compressor for all: what an image leaves behind in the
  // dictionary must not reach the next. At a minimum code size of 5 the pixels take index 16
  // too, the transparent one past the 16 colours.
  host::GifLzwCompressor compressor;
  std::mt19937 random(17);
  for (const int codeSize : {4, 5}) {
    for (int length = 1; length <= 5000; length += length < 300 ? 1 : 37) {
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(length));
      for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % (codeSize == 4 ? 16 : 17));
      ASSERT_EQ(roundTrip(pixels, compressor, codeSize), pixels)
          << "noise of " << length << " pixels, code size " << codeSize;
    }
  }
}

TEST(GifLzw, PicturesThatStressTheDictionary) {
  host::GifLzwCompressor compressor;
  std::mt19937 random(5);
  const auto make = [&](std::size_t length, auto pixelAt) {
    std::vector<std::uint8_t> pixels(length);
    for (std::size_t i = 0; i < length; ++i) pixels[i] = static_cast<std::uint8_t>(pixelAt(i));
    return pixels;
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> pixels;
  } cases[] = {
      // One long run: every new string is the one before it and one more pixel (the case the
      // decoder meets a code before it has made it).
      {"one colour", make(200000, [](std::size_t) { return 9; })},
      // Many times the dictionary's 4,096 codes: it fills and starts afresh again and again.
      {"noise", make(300000, [&](std::size_t) { return random() % 16; })},
      {"two colours", make(100000, [&](std::size_t) { return random() % 2 == 0 ? 0 : 15; })},
      {"steps", make(100000, [](std::size_t i) { return (i / 37) % 16; })},
      {"a ramp", make(70000, [](std::size_t i) { return i % 16; })},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundTrip(c.pixels, compressor), c.pixels) << c.name;
    std::vector<std::uint8_t> withSixteen = c.pixels;
    for (auto& p : withSixteen) p = p == 9 ? 16 : p;
    EXPECT_EQ(roundTrip(withSixteen, compressor, 5), withSixteen) << c.name << ", code size 5";
  }
}

// Images compressed side by side, and stretches of one index taken a dictionary string at a
// time, give the codes each image has alone, pixel by pixel: over lengths at which the
// dictionary fills and starts afresh, stretches at the start and the end, long and short.
TEST(GifLzw, TogetherAndByStretchesAsAlone) {
  std::mt19937 random(23);
  host::GifLzwCompressor together, alone;
  for (int round = 0; round < 40; ++round) {
    using Stretch = host::GifLzwCompressor::Stretch;
    std::vector<std::uint8_t> pixels[2];
    std::vector<Stretch> stretches[2];
    for (int i = 0; i < 2; ++i) {
      // Past 65,535 pixels, whole rows of a thousand, as roundTrip takes them.
      const std::size_t length = round < 20 ? 1 + random() % 3000 : 1000 * (1 + random() % 120);
      pixels[i].resize(length);
      for (std::size_t at = 0; at < length;) {
        const std::size_t run = std::min<std::size_t>(length - at, 1 + random() % 300);
        if (random() % 2 == 0) {
          std::fill_n(pixels[i].begin() + static_cast<std::ptrdiff_t>(at), run, 16);
          if (run >= 16 && (stretches[i].empty() || stretches[i].back().end < at)) {
            stretches[i].push_back(
                {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + run)});
          }
        } else {
          for (std::size_t k = 0; k < run; ++k) pixels[i][at + k] = random() % 16;
        }
        at += run;
      }
    }
    std::vector<std::uint8_t> codes[2], expected[2];
    host::GifLzwCompressor::Image images[2];
    for (int i = 0; i < 2; ++i) {
      images[i].pixels = pixels[i];
      images[i].minimumCodeSize = 5;
      images[i].codes = &codes[i];
      images[i].stretches = stretches[i];
      images[i].repeated = 16;
      alone.compress(pixels[i], 5, expected[i]);
    }
    together.compress(images);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(codes[i] == expected[i]) << "round " << round << ", image " << i;
      ASSERT_EQ(roundTrip(pixels[i], alone, 5), pixels[i]) << "round " << round;
    }
  }
}

TEST(GifWriter, TheFileHoldsTheColoursTheLoopTheDelaysAndTheImagesInPlace) {
  host::GifLzwCompressor compressor;
  // A 4 x 3 screen of colour 1, then a 2 x 2 image at (1, 1) whose index 5 lets the screen
  // show through.
  host::EncodedImage first = compressed(std::vector<std::uint8_t>(12, 1), 4, 3, compressor);
  host::EncodedImage second = compressed({7, 5, 5, 8}, 2, 2, compressor);
  second.left = 1;
  second.top = 1;
  second.transparent = 5;
  const Written w = writeGif(4, 3, {first, second}, {2, 3});
  ASSERT_EQ(w.error, "");
  std::string error;
  const auto movie = readGif(w.bytes, &error);
  ASSERT_TRUE(movie) << error;
  EXPECT_EQ(w.bytes.substr(0, 6), "GIF89a");
  EXPECT_EQ(movie->width, 4);
  EXPECT_EQ(movie->height, 3);
  ASSERT_EQ(movie->colours.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    const host::Rgb8 c = someColours()[i];
    EXPECT_EQ(movie->colours[i], (testing_support::Rgb{c.red, c.green, c.blue})) << i;
  }
  EXPECT_TRUE(movie->loopsForever);
  ASSERT_EQ(movie->images.size(), 2u);
  EXPECT_EQ(movie->images[0].delay, 2);
  EXPECT_EQ(movie->images[1].delay, 3);
  for (const auto& image : movie->images) EXPECT_EQ(image.disposal, DISPOSE_DO_NOT);
  EXPECT_EQ(movie->images[0].transparent, NO_TRANSPARENT_COLOR);
  EXPECT_EQ(movie->images[1].transparent, 5);
  EXPECT_EQ(movie->images[0].screen, std::vector<std::uint8_t>(12, 1));
  EXPECT_EQ(movie->images[1].screen, (std::vector<std::uint8_t>{1, 1, 1, 1,  //
                                                                1, 7, 1, 1,  //
                                                                1, 1, 8, 1}));
}

TEST(GifWriter, AStreamThatCannotBeWrittenIsReported) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);  // each write reaches the device at once
  host::GifWriter writer;
  // What is written is held a while, so the failure may come at any step up to the end.
  std::string failure = writer.begin(full, 4, 3, someColours());
  if (failure.empty()) failure = writer.end();
  EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
  writer.abandon();
  std::fclose(full);
}

}  // namespace
