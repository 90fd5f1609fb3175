#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// The variable-length LZW compression of a GIF image of 16 colours (minimum code size 4): the
// code stream whose bytes go, cut into sub-blocks, into the image's data. Written for speed
// rather than taken from the GIF library, whose compressor costs several times as long a pixel
// (bench/recording_bench.cpp): a recording at full speed compresses tens of thousands of pixels
// per image, tens of thousands of images a second. Each pixel waits for a dictionary entry
// found by the pixel before, so an image is compressed as several parts at once, each after the
// first following a clear code, each with a dictionary of its own. A dictionary is a table indexed
// by code and pixel, kept between images, so that only the entries one image set are cleared for
// the next.
class GifLzwCompressor {
 public:
  static constexpr int kMinimumCodeSize = 4;
  static constexpr std::size_t kRuns = 4;  // parts of an image compressed side by side

  GifLzwCompressor();

  // Replace `out` with the code stream of `pixels`, each of them 0 to 15, at least one.
  void compress(std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out);

 private:
  struct Part {
    // [code * 16 + pixel]: the code of that string times 16, or 0
    std::vector<std::uint16_t> next;
    std::vector<std::uint16_t> list;  // the codes the part puts, in order
  };
  Part parts_[kRuns];
  std::vector<std::uint8_t> codes_;  // room for the code stream
};

}  // namespace host
