#include "host/recording/screen_recorder.h"

#include <algorithm>
#include <cstring>

#include "host/shared/screen_image.h"

namespace host {
namespace {

constexpr std::uint8_t kGraphicsMode = 0x12;

}  // namespace

ScreenRecorder::ScreenRecorder(OutputFile& file, std::uint64_t framesPerImage,
                               RecordingFormat format, int encoderThreads)
    : file_(file),
      framesPerImage_(framesPerImage),
      format_(format),
      encoders_(format == RecordingFormat::Webp ? std::min(encoderThreads, 1) : encoderThreads,
                [this](const EncodedImage& image) { write(image); }) {}

void ScreenRecorder::frameDrawn(platform::Vga& vga) {
  if (++frames_ < framesPerImage_ || stopped_) return;
  takeImage(vga, true);
}

void ScreenRecorder::stop(platform::Vga& vga) {
  if (stopped_) return;
  // The screen after a last, partial run of frames, or after what the ending wrote on it; or
  // the screen as it was, for the frames since the last image, which drew nothing new.
  takeImage(vga, images_ == 0 || frames_ > 0);
  stopped_ = true;
}

std::string ScreenRecorder::finish(platform::Vga& vga) {
  if (finished_) return failure_;
  // A run that ended before it drew anything still leaves a GIF that shows its screen.
  if (images_ == 0) takeImage(vga, true);
  stopped_ = true;
  finished_ = true;
  encoders_.drain();
  if (failed()) return failure_;
  const std::string error = format_ == RecordingFormat::Gif ? gif_.end() : webp_.end();
  bytes_.store(format_ == RecordingFormat::Gif ? gif_.bytes() : webp_.bytes(),
               std::memory_order_relaxed);
  if (!error.empty()) {
    fail(error);
    return failure_;
  }
  if (const std::string error = file_.commit(); !error.empty()) failure_ = error;
  return failure_;
}

void ScreenRecorder::takeImage(platform::Vga& vga, bool evenIfUnchanged) {
  // An image shown at once after the one before, as the ending's screen may be, is shown for a
  // millisecond all the same.
  const std::uint64_t frames = std::max<std::uint64_t>(frames_, 1);
  frames_ = 0;
  if (failed()) return;
  ImageCut& cut = encoders_.nextCut();
  cut.forGif = format_ == RecordingFormat::Gif;
  const bool graphics = vga.biosMode == kGraphicsMode;
  if (graphics && (!begun_ || height_ == platform::Vga::kGraphicsRows)) {
    if (!shown_.cut(vga.planes, drawn_.take(vga), cut)) {
      if (!evenIfUnchanged) return;
      // Nothing changed: the image is the first pixel as it stands.
      cut.left = cut.top = cut.firstByte = 0;
      cut.width = cut.height = cut.byteColumns = 1;
      constexpr int kRowBytes = platform::Vga::kBytesPerPlaneRow;
      cut.stride = kRowBytes;
      ImageCut::makeRoom(cut.planes, 4 * kRowBytes);
      for (int plane = 0; plane < 4; ++plane) {
        std::memcpy(&cut.planes[plane * kRowBytes], vga.planes[plane].data(), kRowBytes);
      }
      cut.fromPlanes = true;
      cut.allNew = true;
    }
  } else {
    cutWholeScreen(vga, cut);
  }
  if (!begun_) {
    width_ = graphics ? 640 : cut.width;
    height_ = graphics ? platform::Vga::kGraphicsRows : cut.height;
    const std::array<Rgb8, 16> colours = shownPalette(vga);
    if (const std::string error = format_ == RecordingFormat::Gif
                                      ? gif_.begin(file_.stream(), width_, height_, colours)
                                      : webp_.begin(file_.stream(), width_, height_, colours);
        !error.empty()) {
      fail(error);
      return;
    }
    begun_ = true;
  }
  cut.frames = frames;
  encoders_.submit();
  ++images_;
}

// Any screen but the mode-12h picture, whole, as far as the GIF's screen reaches.
void ScreenRecorder::cutWholeScreen(const platform::Vga& vga, ImageCut& cut) {
  const IndexedImage image = captureScreen(vga);
  const int width = begun_ ? std::min(image.width, width_) : image.width;
  const int height = begun_ ? std::min(image.height, height_) : image.height;
  cut.left = cut.top = cut.firstByte = cut.byteColumns = 0;
  cut.width = width;
  cut.height = height;
  cut.fromPlanes = false;
  cut.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(&cut.pixels[static_cast<std::size_t>(y) * width],
                &image.pixels[static_cast<std::size_t>(y) * image.width], width);
  }
  // The mode-12h picture, should it come back, is drawn whole again.
  shown_.forget();
}

// On an encoding thread, one at a time, in the images' order.
void ScreenRecorder::write(const EncodedImage& image) {
  if (failed()) return;
  if (format_ == RecordingFormat::Webp) {
    if (const std::string error = webp_.add(image); !error.empty()) fail(error);
    return;
  }
  // The image's milliseconds in the hundredths of a second that GIF counts in: rounded where
  // the images' times add up, so that the total stays true.
  const std::uint64_t before = (shownFor_ + 5) / 10;
  shownFor_ += image.frames;
  const int delay = static_cast<int>((shownFor_ + 5) / 10 - before);
  if (const std::string error = gif_.add(image, delay); !error.empty()) fail(error);
  bytes_.store(gif_.bytes(), std::memory_order_relaxed);
}

void ScreenRecorder::fail(const std::string& reason) {
  failure_ = "cannot write '" + file_.path() + "': " + reason;
  failed_.store(true, std::memory_order_release);
  gif_.abandon();
  webp_.abandon();
  file_.discard();  // no half file is left
}

}  // namespace host
