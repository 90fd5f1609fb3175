#include "host/recording/gif_recorder.h"

#include <algorithm>
#include <cstring>

#include "host/shared/screen_image.h"

namespace host {
namespace {

constexpr std::uint8_t kGraphicsMode = 0x12;

}  // namespace

GifRecorder::GifRecorder(OutputFile& file, std::uint64_t framesPerImage, int encoderThreads)
    : file_(file),
      framesPerImage_(framesPerImage),
      encoders_(
          encoderThreads, [this](const EncodedImage& image) { write(image); },
          [this] {
            outOfMemory_.store(true, std::memory_order_relaxed);
            failed_.store(true, std::memory_order_release);
          }) {}

void GifRecorder::frameDrawn(platform::Vga& vga) {
  if (++frames_ < framesPerImage_ || stopped_) return;
  takeImage(vga, true);
}

void GifRecorder::stop(platform::Vga& vga) {
  if (stopped_) return;
  // The screen after a last, partial run of frames, or after what the ending wrote on it.
  takeImage(vga, images_ == 0);
  stopped_ = true;
}

std::string GifRecorder::finish(platform::Vga& vga) {
  if (finished_) return failure_;
  // A run that ended before it drew anything still leaves a GIF that shows its screen.
  if (images_ == 0) takeImage(vga, true);
  stopped_ = true;
  finished_ = true;
  encoders_.drain();
  if (outOfMemory_.load(std::memory_order_relaxed) && failure_.empty()) {
    fail("out of memory");
    return failure_;
  }
  if (failed()) return failure_;
  if (const std::string error = writer_.end(); !error.empty()) {
    fail(error);
    return failure_;
  }
  if (const std::string error = file_.commit(); !error.empty()) failure_ = error;
  return failure_;
}

void GifRecorder::takeImage(platform::Vga& vga, bool evenIfUnchanged) {
  frames_ = 0;
  if (failed()) return;
  ImageCut* next = encoders_.nextCut();
  if (next == nullptr) return;  // the run is ending, and its writer is held up
  ImageCut& cut = *next;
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
    if (const std::string error = writer_.begin(file_.stream(), width_, height_, shownPalette(vga));
        !error.empty()) {
      fail(error);
      return;
    }
    begun_ = true;
  }
  encoders_.submit();
  ++images_;
}

// Any screen but the mode-12h picture, whole, as far as the GIF's screen reaches.
void GifRecorder::cutWholeScreen(const platform::Vga& vga, ImageCut& cut) {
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
void GifRecorder::write(const EncodedImage& image) {
  if (failed()) return;
  if (const std::string error = writer_.add(image, delayOf(++written_)); !error.empty()) {
    fail(error);
  }
}

// N milliseconds in the hundredths of a second that GIF counts in: when N is no multiple of
// ten, the delays round so that the images' total stays true.
int GifRecorder::delayOf(std::uint64_t image) const {
  const auto hundredthsAt = [this](std::uint64_t images) {
    return (images * framesPerImage_ + 5) / 10;
  };
  return static_cast<int>(hundredthsAt(image) - hundredthsAt(image - 1));
}

void GifRecorder::fail(const std::string& reason) {
  failure_ = "cannot write '" + file_.path() + "': " + reason;
  failed_.store(true, std::memory_order_release);
  writer_.abandon();
  file_.discard();  // no half file is left
}

}  // namespace host
