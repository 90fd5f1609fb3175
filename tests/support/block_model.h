#pragma once
// The reference model of the block images, a pixel at a time: an image as getBlock writes it
// and putBlock draws it. The tests and the fuzz target both check against it.
#include <cstdint>
#include <cstring>

#include "pictures.h"

namespace testing_support {

// The bytes of an image: its width and height, then each row as four planes of whole bytes.
inline std::uint64_t blockImageBytes(std::uint64_t width, std::uint64_t height) {
  return 4 + height * 4 * ((width + 7) / 8);
}

// The image of the rectangle at (left, top) of the picture, into the blockImageBytes at
// `image`; pixels off the screen count as colour 0.
inline void writeBlockImage(const Planes& planes, int left, int top, int width, int height,
                            std::uint8_t* image) {
  std::memset(image, 0, blockImageBytes(width, height));
  image[0] = static_cast<std::uint8_t>(width);
  image[1] = static_cast<std::uint8_t>(width >> 8);
  image[2] = static_cast<std::uint8_t>(height);
  image[3] = static_cast<std::uint8_t>(height >> 8);
  const int rowBytes = (width + 7) / 8;
  for (int j = 0; j < height; ++j) {
    const int y = top + j;
    if (y < 0 || y >= kHeight) continue;
    for (int i = 0; i < width; ++i) {
      const int x = left + i;
      const int c = x >= 0 && x < kWidth ? pixelOf(planes, x, y) : 0;
      for (int k = 0; k < 4; ++k) {
        if ((c >> k) & 1) image[4 + (j * 4 + k) * rowBytes + i / 8] |= 0x80 >> (i % 8);
      }
    }
  }
}

// The colour of pixel (i, j) of an image.
inline int blockImagePixel(const std::uint8_t* image, int i, int j) {
  const int width = image[0] | (image[1] << 8);
  const int rowBytes = (width + 7) / 8;
  int c = 0;
  for (int k = 0; k < 4; ++k) {
    c |= ((image[4 + (j * 4 + k) * rowBytes + i / 8] >> (7 - i % 8)) & 1) << k;
  }
  return c;
}

// A pixel of the screen and one of the block as an action combines them: 0 Or, 1 And,
// 2 the block inverted, 3 the block, 4 Xor.
inline int combinedPixel(int action, int screen, int block) {
  switch (action) {
    case 0:
      return screen | block;
    case 1:
      return screen & block;
    case 2:
      return ~block & 15;
    case 3:
      return block;
    default:
      return screen ^ block;
  }
}

// The image drawn with its top-left pixel at (x, y), every pixel of it on the picture.
inline void putBlockImage(Planes& planes, const std::uint8_t* image, int x, int y, int action) {
  const int width = image[0] | (image[1] << 8);
  const int height = image[2] | (image[3] << 8);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const int old = pixelOf(planes, x + i, y + j);
      setPixelOf(planes, x + i, y + j, combinedPixel(action, old, blockImagePixel(image, i, j)));
    }
  }
}

}  // namespace testing_support
