/*
 * Checks the conversion of VGA memory into window texels against the screenshot code, which serves
 * as the reference. Random screens are rendered once by captureScreen and once by the converters,
 * then compared texel by texel, at whole scales, stretched to other sizes and in text mode.
 * Partial conversions are also checked for what they leave alone, by filling the target with a
 * marker first. The last test pins the palette with values worked out by hand, since the others
 * only compare one rendering with another.
 */
#include "host/window/window_texture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/shared/screen_image.h"

namespace {

using host::Texel;

// A VGA with every plane byte, palette entry and attribute mapping drawn at random.
platform::Vga randomVga(unsigned seed, std::uint8_t biosMode) {
  platform::Vga vga;
  // The seed alone decides the content, so a failure reported with its seed can be repeated.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255), sixBit(0, 63);
  for (auto& plane : vga.planes) {
    for (auto& b : plane) b = static_cast<std::uint8_t>(byte(random));
  }
  for (auto& cell : vga.textCells) {
    cell.character = static_cast<std::uint8_t>(byte(random));
    cell.attribute = static_cast<std::uint8_t>(byte(random));
  }
  for (auto& entry : vga.palette) {
    entry = platform::Rgb6{static_cast<std::uint8_t>(sixBit(random)),
                           static_cast<std::uint8_t>(sixBit(random)),
                           static_cast<std::uint8_t>(sixBit(random))};
  }
  // Whole random bytes, though only the low four bits choose a palette entry, so the converters
  // must mask the rest.
  for (auto& target : vga.attributeMap) target = static_cast<std::uint8_t>(byte(random));
  vga.biosMode = biosMode;
  return vga;
}

// Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the byte above stays 0.
Texel texelOf(const host::Rgb8& c) {
  return static_cast<Texel>(c.red) << 16 | static_cast<Texel>(c.green) << 8 | c.blue;
}

// The texels the screenshot's rendering of this screen stands for.
std::vector<Texel> expectedTexels(const platform::Vga& vga, int& width, int& height) {
  const host::IndexedImage image = host::captureScreen(vga);
  width = image.width;
  height = image.height;
  std::vector<Texel> texels;
  for (std::uint8_t index : image.pixels) texels.push_back(texelOf(image.palette[index]));
  return texels;
}

class PlanarConversion : public testing::TestWithParam<int> {};

TEST_P(PlanarConversion, EveryTexelIsTheScreenshotsPixelScaled) {
  const int scale = GetParam();
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const platform::Vga vga = randomVga(seed, 0x12);
    int width = 0, height = 0;
    const std::vector<Texel> expected = expectedTexels(vga, width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // A pitch wider than the rows, with its padding marked, shows rows land where they must.
    const int pitch = width * scale + 7;
    // The top byte is not 0, as it is in what texelOf makes, so no expected colour can be mistaken
    // for the marker.
    constexpr Texel kPadding = 0xDEADBEEF;
    std::vector<Texel> texels(static_cast<std::size_t>(pitch) * height * scale, kPadding);
    host::convertPlanarPicture(vga, host::texelPalette(vga), texels.data(), pitch, scale);
    for (int y = 0; y < height * scale; ++y) {
      for (int x = 0; x < width * scale; ++x) {
        // The pitch counts texels, not bytes. Dividing by the scale finds the source pixel: at
        // scale 3, texels 6 to 8 all show pixel 2.
        ASSERT_EQ(texels[static_cast<std::size_t>(y) * pitch + x],
                  expected[static_cast<std::size_t>(y / scale) * width + x / scale])
            << "seed " << seed << " at " << x << ", " << y;
      }
      for (int x = width * scale; x < pitch; ++x) {
        ASSERT_EQ(texels[static_cast<std::size_t>(y) * pitch + x], kPadding) << "row " << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, PlanarConversion, testing::Values(1, 2, 3, 4, 5));

TEST(PlanarConversion, APartWritesTheTexelsThatShowItAndNoOthers) {
  const platform::Vga vga = randomVga(4, 0x12);
  const host::TexelPalette palette = host::texelPalette(vga);
  constexpr int kScale = 2, kPitch = 640 * kScale;
  std::vector<Texel> whole(static_cast<std::size_t>(kPitch) * 480 * kScale);
  host::convertPlanarPicture(vga, palette, whole.data(), kPitch, kScale);
  constexpr Texel kUntouched = 0xDEADBEEF;
  // Starts and ends on byte edges, as the rectangles of PictureChanges do. At scale 2 it covers
  // texels 112 to 159 across and 192 to 223 down.
  const host::PictureRect part{56, 96, 24, 16};
  std::vector<Texel> texels(whole.size(), kUntouched);
  // The pointer is to the first texel of the whole picture, not of the part; the part's own
  // position is added by the conversion.
  host::convertPlanarPart(vga, palette, texels.data(), kPitch, kScale, part);
  for (int y = 0; y < 480 * kScale; ++y) {
    for (int x = 0; x < kPitch; ++x) {
      const bool inside = x >= part.x * kScale && x < (part.x + part.width) * kScale &&
                          y >= part.y * kScale && y < (part.y + part.height) * kScale;
      const std::size_t at = static_cast<std::size_t>(y) * kPitch + x;
      ASSERT_EQ(texels[at], inside ? whole[at] : kUntouched) << x << ", " << y;
    }
  }
}

// Sizes the window's 4:3 rectangle takes besides whole scales: stretched and shrunk.
class PlanarStretching : public testing::TestWithParam<std::pair<int, int>> {};

// Nearest means rounded down: at width 1440, texel 10 shows pixel 10 * 640 / 1440 = 4, and at
// width 160, texel 1 shows pixel 4, with those between skipped.
TEST_P(PlanarStretching, EveryTexelIsTheNearestPixelAndAPartOnlyItsOwn) {
  const auto [width, height] = GetParam();
  const platform::Vga vga = randomVga(5, 0x12);
  int sourceWidth = 0, sourceHeight = 0;
  const std::vector<Texel> expected = expectedTexels(vga, sourceWidth, sourceHeight);
  const host::TexelPalette palette = host::texelPalette(vga);
  std::vector<Texel> texels(static_cast<std::size_t>(width) * height);
  host::stretchPlanarPart(vga, palette, texels.data(), width, width, height,
                          host::PictureRect{0, 0, 640, 480});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(texels[static_cast<std::size_t>(y) * width + x],
                expected[static_cast<std::size_t>(y * 480 / height) * 640 + x * 640 / width])
          << x << ", " << y;
    }
  }
  // A part: exactly the texels whose nearest pixel lies in it are written, and stretchedRect
  // names them.
  const host::PictureRect part{200, 64, 48, 32};
  constexpr Texel kUntouched = 0xDEADBEEF;
  std::vector<Texel> partial(texels.size(), kUntouched);
  host::stretchPlanarPart(vga, palette, partial.data(), width, width, height, part);
  // At 1440 x 1080 this is {450, 144, 108, 72}. Where the division leaves a rest the edge rounds
  // up: at width 643, texel 200 still shows pixel 199, so the part begins at texel 201.
  const host::PictureRect out = host::stretchedRect(part, 640, 480, width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int sx = x * 640 / width, sy = y * 480 / height;
      const bool shows =
          sx >= part.x && sx < part.x + part.width && sy >= part.y && sy < part.y + part.height;
      const bool named =
          x >= out.x && x < out.x + out.width && y >= out.y && y < out.y + out.height;
      ASSERT_EQ(shows, named) << x << ", " << y;
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      ASSERT_EQ(partial[at], shows ? texels[at] : kUntouched) << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlanarStretching,
                         testing::Values(std::pair{1440, 1080}, std::pair{1280, 960},
                                         std::pair{800, 600}, std::pair{160, 120},
                                         std::pair{643, 481}));

TEST(TextScreenConversion, StretchedToTheWindowEachTexelIsTheNearestPixel) {
  const platform::Vga vga = randomVga(8, 0x03);
  int sourceWidth = 0, sourceHeight = 0;
  const std::vector<Texel> expected = expectedTexels(vga, sourceWidth, sourceHeight);
  constexpr int kWidth = 1280, kHeight = 960;
  std::vector<Texel> texels(static_cast<std::size_t>(kWidth) * kHeight);
  host::convertTextScreen(vga, host::texelPalette(vga), texels.data(), kWidth, kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The 400 text rows are stretched 2.4 times, so row 5 shows source row 2, while each source
      // column is simply doubled.
      ASSERT_EQ(texels[static_cast<std::size_t>(y) * kWidth + x],
                expected[static_cast<std::size_t>(y * 400 / kHeight) * 640 + x / 2])
          << x << ", " << y;
    }
  }
}

TEST(TextScreenConversion, EveryTexelIsTheScreenshotsPixel) {
  const platform::Vga vga = randomVga(7, 0x03);
  int width = 0, height = 0;
  const std::vector<Texel> expected = expectedTexels(vga, width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 400);
  std::vector<Texel> texels(static_cast<std::size_t>(width) * height);
  // Without a target size the screen is written unscaled, 640 x 400.
  host::convertTextScreen(vga, host::texelPalette(vga), texels.data(), width);
  EXPECT_EQ(texels, expected);
}

TEST(TexelPalette, SixBitValuesWidenAsInTheScreenshots) {
  platform::Vga vga;
  vga.palette[0] = {0, 21, 63};
  vga.palette[5] = {42, 1, 62};
  vga.attributeMap[3] = 5;
  vga.attributeMap[4] = 0x10;  // only the low four bits choose the entry
  const host::TexelPalette palette = host::texelPalette(vga);
  EXPECT_EQ(palette[0], 0x0055FFu);
  // Index 3 goes through the attribute map to entry 5. Six bits widen as v << 2 | v >> 4: 42 gives
  // 0xAA, 1 gives 0x04 and 62 gives 0xFB, so 63 reaches the full 0xFF.
  EXPECT_EQ(palette[3], 0xAA04FBu);
  EXPECT_EQ(palette[4], 0x0055FFu);
}

}  // namespace
