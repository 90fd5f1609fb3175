#pragma once
// Animated WebP files as a viewer shows them, read by libwebp's own animation decoder: the
// screen after each frame as RGB, the time each ends at, and the loop.
#include <webp/demux.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct WebpMovie {
  int width = 0, height = 0;
  int loopCount = -1;  // 0: for ever
  struct Frame {
    int endsAt = 0;  // milliseconds from the start
    std::vector<std::array<std::uint8_t, 3>> screen;
  };
  std::vector<Frame> frames;
};

inline std::optional<WebpMovie> readWebp(const std::string& bytes) {
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) return std::nullopt;
  WebPAnimInfo info;
  std::optional<WebpMovie> result;
  if (WebPAnimDecoderGetInfo(decoder, &info)) {
    WebpMovie movie;
    movie.width = static_cast<int>(info.canvas_width);
    movie.height = static_cast<int>(info.canvas_height);
    movie.loopCount = static_cast<int>(info.loop_count);
    bool whole = true;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
      std::uint8_t* rgba = nullptr;
      int timestamp = 0;
      if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
        whole = false;
        break;
      }
      WebpMovie::Frame frame;
      frame.endsAt = timestamp;
      const std::size_t pixels = static_cast<std::size_t>(movie.width) * movie.height;
      frame.screen.resize(pixels);
      for (std::size_t i = 0; i < pixels; ++i) {
        // An opaque picture: a pixel left transparent would show what is behind the player.
        if (rgba[4 * i + 3] != 255) whole = false;
        frame.screen[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
      }
      movie.frames.push_back(std::move(frame));
    }
    if (whole) result = std::move(movie);
  }
  WebPAnimDecoderDelete(decoder);
  return result;
}

}  // namespace testing_support
