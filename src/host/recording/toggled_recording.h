#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/output/output_file.h"
#include "host/recording/screen_recorder.h"
#include "platform/vga.h"

namespace host {

// A recording that a host key starts and stops, each into a file of its own: the first
// smear-N.gif (or .webp) not taken in the current directory, beside the screenshots.
class ToggledRecording {
 public:
  explicit ToggledRecording(std::uint64_t framesPerImage,
                            RecordingFormat format = RecordingFormat::Gif)
      : framesPerImage_(framesPerImage), format_(format) {}

  bool active() const { return recorder_ != nullptr; }
  const std::string& name() const { return name_; }  // while active

  // Each tells standard error what it did, and gives what a person should see of it: nothing
  // when a recording starts (that one is on is shown as a state), else why none started, or
  // that the file was saved or why it was not.
  std::string start();
  // The screen as it is now is the last image, and the file is put in place.
  std::string stop(platform::Vga& vga);

  // A frame was drawn. A recording whose file could not be written stops: the sentence says
  // why (empty while all is well).
  std::string frameDrawn(platform::Vga& vga);

 private:
  std::uint64_t framesPerImage_;
  RecordingFormat format_;
  std::string name_;
  OutputFile file_;
  std::unique_ptr<ScreenRecorder> recorder_;
};

}  // namespace host
