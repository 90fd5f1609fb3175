#pragma once
#include <cstdint>
#include <vector>

#include "host/recording/gif_lzw.h"
#include "host/recording/gif_writer.h"

namespace host {

// One image of a recording as the frame loop cuts it out of the screen: cheap to make, so that
// the loop hands it on at once and the costly part, encoding, may run elsewhere.
struct ImageCut {
  // The box of pixels the image covers.
  int left = 0, top = 0, width = 0, height = 0;
  // The mode-12h picture, when `fromPlanes`: the box's rows, `stride` bytes each from byte
  // column firstByte on (of which byteColumns are the box's), in each of the four planes one
  // after another, and unless `allNew`, which of their pixels changed since the image before
  // (a bit for each, laid out as a plane).
  bool fromPlanes = false, allNew = true;
  int firstByte = 0, byteColumns = 0, stride = 0;
  std::vector<std::uint8_t> planes;
  std::vector<std::uint8_t> changed;
  // Any other screen (the text screen): the box's pixels as colour attributes, row after row.
  std::vector<std::uint8_t> pixels;

  // The buffers only grow, keeping their room from image to image: made larger, a vector
  // clears what it gains.
  static void makeRoom(std::vector<std::uint8_t>& buffer, std::size_t bytes) {
    if (buffer.size() < bytes) buffer.resize(bytes);
  }
};

// Turns cuts into GIF images; one for each thread that encodes.
class ImageEncoder {
 public:
  // The image of `cut`: its pixels' colour attributes, and where some attribute is not among
  // the changed pixels, that one stands for every pixel that stayed as it was, so that the
  // still parts of the box compress to next to nothing.
  void encode(const ImageCut& cut, EncodedImage& image);

 private:
  GifLzwCompressor compressor_;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> row_;
};

}  // namespace host
