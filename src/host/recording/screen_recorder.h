#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "host/output/output_file.h"
#include "host/recording/drawn_since.h"
#include "host/recording/gif_writer.h"
#include "host/recording/image_encoders.h"
#include "host/recording/recorded_picture.h"
#include "host/recording/recording_format.h"
#include "host/recording/webp_writer.h"
#include "platform/vga.h"

namespace host {

// A recording of the screen as an animated GIF or WebP, for any host: an image after every
// N-th frame and a last one when it stops (the program's ending, or the window's key), each
// shown for as many milliseconds as it has frames (N, and the last one those since the one
// before), so that it plays at a thousand frames a second. In a GIF the colour table is the 16
// colours the attributes show, each pixel's index its attribute, and each image after the first
// holds only the box in which the screen changed; a WebP shows the same screens for the same
// times, lossless. The host tells it of each frame drawn and of the stop, and ends the run when
// it has failed.
class ScreenRecorder {
 public:
  // Into `file`, open, which the recorder commits or discards. A WebP is encoded on one thread
  // at most: each image is coded from the one before.
  ScreenRecorder(OutputFile& file, std::uint64_t framesPerImage,
                 RecordingFormat format = RecordingFormat::Gif,
                 int encoderThreads = ImageEncoders::threadsForThisMachine());

  void frameDrawn(platform::Vga& vga);

  // The screen as it is now is the last image; none when it is what the last one showed.
  void stop(platform::Vga& vga);

  // Write out what is held and put the file in place. Empty on success, else the message
  // naming the file. Later calls give the same answer.
  std::string finish(platform::Vga& vga);

  // A write failed (a full disk): nothing more is recorded, the file is gone, and the run
  // should end.
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  std::uint64_t images() const { return images_; }
  RecordingFormat format() const { return format_; }
  // The bytes written so far (of a WebP, none before the end), from any thread.
  std::uint64_t bytesWritten() const { return bytes_.load(std::memory_order_relaxed); }

 private:
  void takeImage(platform::Vga& vga, bool evenIfUnchanged);
  void cutWholeScreen(const platform::Vga& vga, ImageCut& cut);
  void write(const EncodedImage& image);
  void fail(const std::string& reason);

  OutputFile& file_;
  std::uint64_t framesPerImage_;
  RecordingFormat format_;
  std::uint64_t frames_ = 0;  // since the last image
  std::uint64_t images_ = 0;  // handed to the encoders
  DrawnSince drawn_;
  RecordedPicture shown_;
  bool begun_ = false;  // the file's screen, once written
  int width_ = 0, height_ = 0;
  bool stopped_ = false, finished_ = false;
  // What the encoding threads write, one at a time: the frame loop reads the failure only
  // once it has seen `failed_`, and touches the writer only before the first image and after
  // the last.
  GifWriter gif_;
  WebpWriter webp_;
  std::uint64_t shownFor_ = 0;  // milliseconds, of the images written
  std::atomic<std::uint64_t> bytes_{0};
  std::string failure_;
  std::atomic<bool> failed_{false};
  // Last, so that its threads are done before anything they write to goes.
  ImageEncoders encoders_;
};

}  // namespace host
