#pragma once
#include <cstdint>
#include <vector>

#include "host/recording_image.h"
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
  // picture shown, which from now on shows them. False when no pixel differs (`cut` is then
  // left as it was).
  bool cut(const platform::VgaPlanes& planes, ImageCut& cut);

 private:
  std::vector<std::uint8_t> shown_;  // the four planes' picture bytes, one plane after another
  bool known_ = false;
};

}  // namespace host
