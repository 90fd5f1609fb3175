#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// The variable-length LZW compression of a GIF image of 16 colours (minimum code size 4): the
// code stream whose bytes go, cut into sub-blocks, into the image's data. Written for speed
// rather than taken from the GIF library, whose compressor costs about three times as long a
// pixel (bench/recording_bench.cpp): a recording at full speed compresses tens of thousands of
// pixels per image, tens of thousands of images a second. The dictionary is a table indexed by code
// and pixel, kept between images, so that only the entries one image set are cleared for the next.
class GifLzwCompressor {
 public:
  static constexpr int kMinimumCodeSize = 4;

  GifLzwCompressor();

  // Replace `out` with the code stream of `pixels`, each of them 0 to 15, at least one.
  void compress(std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out);

 private:
  void forgetEntries();

  std::vector<std::uint16_t> next_;     // [code * 16 + pixel]: the code of that string, or 0
  std::vector<std::uint16_t> parents_;  // the codes that entries were added under
  std::size_t parentCount_ = 0;
  std::vector<std::uint8_t> codes_;  // room for the code stream
};

}  // namespace host
