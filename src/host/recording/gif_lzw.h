#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// The variable-length LZW compression of a GIF image: the code stream whose bytes go, cut into
// sub-blocks, into the image's data. The pixels are the 16 colours, and with a minimum code
// size of 5 also index 16, the index a recording leaves transparent when every colour is
// drawn. Written for speed rather than taken from the GIF library, whose compressor costs
// several times as long a pixel and takes no index past its colour table
// (bench/recording_bench.cpp): a recording at full speed compresses tens of thousands of
// pixels per image, tens of thousands of images a second. Each pixel waits for the dictionary
// entry found by the pixel before; so that the processor has other work meanwhile, several
// images are compressed side by side, each with a dictionary of its own. An image is one run,
// its dictionary started afresh only when full: parts of it compressed side by side would each
// learn the picture anew, at several per cent of the size. A dictionary is a table indexed by
// code and pixel, kept between images, so that only the entries one image set are cleared for
// the next.
class GifLzwCompressor {
 public:
  static constexpr int kSymbols = 17;          // the 16 colours, and the transparent index 16
  static constexpr std::size_t kTogether = 2;  // images compressed side by side, at most

  // Where, from and to, the pixels hold one index over and over: such a stretch is taken a
  // dictionary string at a time, not a pixel at a time.
  struct Stretch {
    std::uint32_t begin, end;
  };

  struct Image {
    // At least one pixel, each below 2 to the power `minimumCodeSize` (4, or 5), none above 16.
    std::span<const std::uint8_t> pixels;
    int minimumCodeSize = 4;
    std::vector<std::uint8_t>* codes = nullptr;  // replaced with the code stream
    // In order, apart, each of `repeated` alone; any may be left out.
    std::span<const Stretch> stretches;
    std::uint8_t repeated = 0;
  };

  GifLzwCompressor();

  // Up to kTogether images, each alone as the others were not there.
  void compress(std::span<const Image> images);
  void compress(std::span<const std::uint8_t> pixels, int minimumCodeSize,
                std::vector<std::uint8_t>& codes) {
    Image image;
    image.pixels = pixels;
    image.minimumCodeSize = minimumCodeSize;
    image.codes = &codes;
    compress(std::span(&image, 1));
  }

 private:
  struct Lane {
    // [code * kSymbols + pixel]: the longer string's code times kSymbols, or 0
    std::vector<std::uint32_t> next;
    std::vector<std::uint32_t> list;  // the codes, in order, times kSymbols
    std::vector<std::uint8_t> codes;  // room for the code stream
    // [k]: the code of the repeated index k times, times kSymbols, as far as the dictionary has
    // one
    std::vector<std::uint32_t> repeats;
  };
  Lane lanes_[kTogether];
};

}  // namespace host
