#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/shared/screen_image.h"

namespace host {

// One image of a recording, as the file takes it: where it lies on the screen, the index that
// leaves the pixel below it as it was (-1: none), and its pixels as an LZW code stream
// (GifLzwCompressor) of that minimum code size.
struct EncodedImage {
  int left = 0, top = 0, width = 0, height = 0;
  std::uint64_t frames = 0;  // that the image stands for: its milliseconds
  int transparent = -1;
  int codeSize = 4;
  std::vector<std::uint8_t> codes;
  // For a WebP instead of the codes: the box's colour attributes, row after row.
  std::vector<std::uint8_t> pixels;
};

// An animated GIF written into an open stream: the screen's size and the 16 colours as its one
// colour table, looping for ever, then the images, each drawn over those before it and shown
// for its time. The stream stays the caller's. The bytes are put together here rather than by
// the GIF library, which writes each image's minimum code size from its colour table and so
// cannot leave index 16 transparent over a table of 16.
class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Each gives an empty string on success, else what failed.
  std::string begin(std::FILE* stream, int width, int height, const std::array<Rgb8, 16>& colours);
  std::string add(const EncodedImage& image, int delayCentiseconds);
  std::string end();  // the trailer; the writer is done with the stream
  // Give up on the stream, writing nothing more to it (it failed, or is about to go).
  void abandon();

  // The bytes of the GIF so far, written or held.
  std::uint64_t bytes() const { return bytes_; }

 private:
  void put(const std::uint8_t* bytes, std::size_t count);
  void put16(int value);
  std::string writeHeld();

  std::FILE* stream_ = nullptr;
  // What is made, held until there is much of it: at full speed a recording makes thousands of
  // images a second, each of a few kilobytes, and each write to the stream's own small
  // buffer's worth is a system call.
  std::vector<std::uint8_t> held_;
  std::uint64_t bytes_ = 0;
  int writeError_ = 0;  // errno of the first write that failed
};

}  // namespace host
