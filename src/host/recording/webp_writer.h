#pragma once
#include <webp/encode.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/recording/gif_writer.h"
#include "host/shared/screen_image.h"

struct WebPAnimEncoder;

namespace host {

// A lossless animated WebP written into an open stream by libwebp's animation encoder, which
// finds for itself what changed between images and how best to code it: the screen's size,
// looping for ever, then the images, each the screen after the box of pixels it gives (the
// colour attributes of EncodedImage::pixels, in the 16 colours) and shown for as many
// milliseconds as it has frames. The encoder holds the file until the end, when it is written
// whole. The stream stays the caller's.
class WebpWriter {
 public:
  WebpWriter() = default;
  WebpWriter(const WebpWriter&) = delete;
  WebpWriter& operator=(const WebpWriter&) = delete;
  ~WebpWriter() { abandon(); }

  // Each gives an empty string on success, else what failed.
  std::string begin(std::FILE* stream, int width, int height, const std::array<Rgb8, 16>& colours);
  std::string add(const EncodedImage& image);
  std::string end();  // the file; the writer is done with the stream
  // Give up on the stream, writing nothing to it (it failed, or is about to go).
  void abandon();

  // The bytes of the file written: none before the end.
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::string failure() const;

  std::FILE* stream_ = nullptr;
  WebPAnimEncoder* encoder_ = nullptr;
  WebPConfig config_{};
  WebPPicture canvas_{};  // the screen as the images so far have left it
  bool canvasMade_ = false;
  std::array<std::uint32_t, 16> argb_{};
  int width_ = 0, height_ = 0;
  std::uint64_t shownFor_ = 0;  // milliseconds, of the images added
  std::uint64_t bytes_ = 0;
};

}  // namespace host
