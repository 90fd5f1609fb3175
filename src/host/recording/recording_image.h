#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "host/recording/gif_lzw.h"
#include "host/recording/gif_writer.h"

namespace host {

// One image of a recording as the frame loop cuts it out of the screen: cheap to make, so that
// the loop hands it on at once and the costly part, encoding, may run elsewhere.
struct ImageCut {
  // The box of pixels the image covers.
  int left = 0, top = 0, width = 0, height = 0;
  std::uint64_t frames = 0;  // that the image stands for: its milliseconds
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
  // The image goes into a GIF, as codes; else into a WebP, as the box's pixels.
  bool forGif = true;

  // The buffers only grow, keeping their room from image to image: made larger, a vector
  // clears what it gains.
  static void makeRoom(std::vector<std::uint8_t>& buffer, std::size_t bytes) {
    if (buffer.size() < bytes) buffer.resize(bytes);
  }
};

// Turns cuts into GIF images; one for each thread that encodes.
class ImageEncoder {
 public:
  // The image of `cut`: its pixels' colour attributes, where some pixels that stayed as they
  // were are left transparent instead (markStayedRuns), so that the still parts of the box
  // compress to next to nothing. The transparent index is an attribute that no changed pixel
  // has, or else index 16, past the colour table, at a minimum code size of 5.
  void encode(const ImageCut& cut, EncodedImage& image) {
    const ImageCut* const cuts[] = {&cut};
    EncodedImage* const images[] = {&image};
    encodeTogether(cuts, images);
  }
  // Up to kTogether cuts into their images, in less time than one after another.
  static constexpr std::size_t kTogether = GifLzwCompressor::kTogether;
  void encodeTogether(std::span<const ImageCut* const> cuts, std::span<EncodedImage* const> images);

  // The box's pixels as colour attributes, row after row, into `pixels`; and unless the cut is
  // all new, into `stayed` a 1 for each pixel that stayed as it was, else 0. Gives the
  // attributes that the changed pixels have, a bit each (all of them when all new).
  static unsigned boxPixels(const ImageCut& cut, std::vector<std::uint8_t>& pixels,
                            std::vector<std::uint8_t>& stayed);

  // Over the pixels in order, as the compressor sees them, each run of pixels that stayed is
  // made `transparent` where that makes the image smaller, as measured on the program's
  // recordings: a run that reaches a row's end or start (they take up most of the box around
  // what changed) from 4 pixels on, a run between changed pixels of one row from 8 on, as
  // shorter ones are cheaper to code in the picture's own colours than by breaking it up; but
  // not a run of one colour that a changed pixel beside it has too (inside a blob that was
  // drawn over its own colour), whose colour goes on as one. False when it marked none.
  // `stayed` has a bit for each pixel, from the lowest bit of its first word on, and at least
  // one word more.
  // The runs it marked that are long enough to be worth taking whole go into `stretches`.
  static bool markStayedRuns(std::span<std::uint8_t> pixels, std::span<const std::uint64_t> stayed,
                             std::size_t width, std::uint8_t transparent,
                             std::vector<GifLzwCompressor::Stretch>& stretches);

 private:
  GifLzwCompressor compressor_;
  std::vector<std::uint8_t> pixels_[kTogether];
  std::vector<GifLzwCompressor::Stretch> stretches_[kTogether];
  std::vector<std::uint8_t> stayed_;
  std::vector<std::uint64_t> stayedBits_;
};

}  // namespace host
