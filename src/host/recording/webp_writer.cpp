#include "host/recording/webp_writer.h"

#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace host {
namespace {

// The encoder's effort, measured on the program's recordings: at the default (75 and method
// 4) a file is as large and takes a fifth longer; at the most it is 5 per cent smaller and
// takes seventy times as long.
constexpr float kEffort = 50;
constexpr int kMethod = 3;

}  // namespace

void WebpWriter::abandon() {
  stream_ = nullptr;
  if (encoder_ != nullptr) WebPAnimEncoderDelete(encoder_);
  encoder_ = nullptr;
  if (canvasMade_) WebPPictureFree(&canvas_);
  canvasMade_ = false;
}

std::string WebpWriter::failure() const {
  const char* text = encoder_ != nullptr ? WebPAnimEncoderGetError(encoder_) : nullptr;
  return text != nullptr && *text != '\0' ? text : "the WebP encoder failed (out of memory)";
}

std::string WebpWriter::begin(std::FILE* stream, int width, int height,
                              const std::array<Rgb8, 16>& colours) {
  stream_ = stream;
  width_ = width;
  height_ = height;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    argb_[i] = 0xFF000000u | std::uint32_t{colours[i].red} << 16 |
               std::uint32_t{colours[i].green} << 8 | colours[i].blue;
  }
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_) ||
      !WebPPictureInit(&canvas_)) {
    return "the WebP library is not the version it was built with";
  }
  options.anim_params.loop_count = 0;  // for ever
  // Every image is coded from the one before: no image is coded whole again on the way.
  options.kmin = 0;
  options.kmax = 0;
  options.allow_mixed = 0;
  config_.lossless = 1;
  config_.exact = 1;
  config_.quality = kEffort;
  config_.method = kMethod;
  encoder_ = WebPAnimEncoderNew(width, height, &options);
  if (encoder_ == nullptr) return failure();
  canvas_.use_argb = 1;
  canvas_.width = width;
  canvas_.height = height;
  if (!WebPPictureAlloc(&canvas_)) return failure();
  canvasMade_ = true;
  return "";
}

std::string WebpWriter::add(const EncodedImage& image) {
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * image.width];
    std::uint32_t* to =
        &canvas_.argb[static_cast<std::size_t>(image.top + y) * canvas_.argb_stride + image.left];
    for (int x = 0; x < image.width; ++x) to[x] = argb_[row[x] & 15];
  }
  // Its time in the file counts from the start, in milliseconds.
  const auto at = static_cast<int>(std::min<std::uint64_t>(shownFor_, INT_MAX));
  if (!WebPAnimEncoderAdd(encoder_, &canvas_, at, &config_)) return failure();
  shownFor_ += image.frames;
  return "";
}

std::string WebpWriter::end() {
  const auto at = static_cast<int>(std::min<std::uint64_t>(shownFor_, INT_MAX));
  WebPData data;
  WebPDataInit(&data);
  std::string error;
  if (!WebPAnimEncoderAdd(encoder_, nullptr, at, nullptr) ||
      !WebPAnimEncoderAssemble(encoder_, &data)) {
    error = failure();
  } else {
    errno = 0;
    if (std::fwrite(data.bytes, 1, data.size, stream_) != data.size) {
      error = std::strerror(errno != 0 ? errno : EIO);
    } else {
      bytes_ = data.size;
    }
  }
  WebPDataClear(&data);
  abandon();
  return error;
}

}  // namespace host
