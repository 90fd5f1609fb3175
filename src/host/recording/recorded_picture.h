#pragma once
#include <cstdint>
#include <vector>

#include "host/recording/recording_image.h"
#include "platform/vga.h"

namespace host {

// The mode-12h picture as a recording's images have shown it so far, so that each new image
// holds only the box in which the screen differs from it.
class RecordedPicture {
 public:
  RecordedPicture();

  // Nothing is shown yet: the next cut is the whole picture.
  void forget() { known_ = false; }

  // Cut out of `planes` the smallest box of pixels that holds every pixel differing from the
  // picture shown, which from now on shows them. Only the pixels in `drawn` are compared: it
  // holds every pixel written since the cut before. False when no pixel differs (`cut` is then
  // left as it was).
  bool cut(const platform::VgaPlanes& planes, const platform::PixelBox& drawn, ImageCut& cut);

 private:
  // The four planes as the images show them, laid out as the screen's are.
  std::vector<std::uint8_t> shown_;
  bool known_ = false;
};

}  // namespace host
