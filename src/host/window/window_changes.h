#pragma once
#include <vector>

#include "platform/vga.h"

namespace host {

// A part of the 640 x 480 picture, in its own pixels.
struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// What the window shows of the mode-12h planes, so that a present converts and sends only the
// parts that changed since the one before: at full speed two presents apart most of the
// picture has changed, but at the default speed only a few blobs.
class PictureChanges {
 public:
  static constexpr int kBandRows = 16;

  PictureChanges();

  // The next take() gives the whole picture: the window's pixels are new or were lost.
  void forget() { known_ = false; }

  // The parts of `planes` that differ from what the last take() saw, from now on counted as
  // shown: at most one rectangle for each band of 16 rows, as narrow as the bytes that differ
  // allow (x and width are multiples of 8), top to bottom.
  const std::vector<PictureRect>& take(const platform::VgaPlanes& planes);

 private:
  std::vector<std::uint8_t> shown_;  // the four planes' picture bytes, one plane after another
  std::vector<PictureRect> changed_;
  bool known_ = false;
};

}  // namespace host
