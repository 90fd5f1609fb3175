#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "host/shared/screen_image.h"
#include "platform/vga.h"

namespace host {

// The screen's picture now and as the terminal was last sent it, and where the two differ: in
// groups of eight pixels of a row (a byte of the VGA's planes), so that a protocol sends only
// the part of the picture that changed.
class PictureChanges {
 public:
  // The screen now. In mode 12h only `drawn` is read and compared (it holds every pixel
  // written since the last take); anything else (the text screen, a new mode or palette) is
  // taken and compared whole.
  void take(const platform::Vga& vga, const platform::PixelBox& drawn);
  // A picture as it is (tests, and what has no planes): compared whole.
  void take(const IndexedImage& picture);

  const IndexedImage& picture() const { return current_; }
  // Whether the terminal shows nothing of it yet (the first picture, a new size or palette):
  // the whole picture is to be sent.
  bool whole() const { return whole_; }
  // Whether anything is to be sent.
  bool any() const { return whole_ || !changed_.empty(); }
  // Whether a pixel in [left, right) x [top, bottom) differs from what the terminal shows
  // (always when whole()). The box is clipped to the picture.
  bool changedIn(int left, int top, int right, int bottom) const;
  // Whether the group of eight pixels that holds pixel (x, y) differs (always when whole()).
  bool groupChanged(int x, int y) const {
    if (whole_) return true;
    const auto row = static_cast<std::size_t>(y);
    return rowChanged_[row] != 0 &&
           (masks_[row][static_cast<std::size_t>(x / kGroup / 64)] >> (x / kGroup % 64) & 1) != 0;
  }
  // The box of every pixel that differs, as [left, right) x [top, bottom); empty when none.
  struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
  };
  Box changedBox() const;

  // What differs was sent: the terminal shows the picture now.
  void shown();
  // The terminal shows nothing of the picture (cleared): the next is whole.
  void forget() { whole_ = true; }

 private:
  static constexpr int kGroup = 8;
  static constexpr int kMostGroups = 128;  // 1024 pixels a row, more than any mode's
  using RowMask = std::array<std::uint64_t, kMostGroups / 64>;

  void compareRows(int top, int bottom);

  IndexedImage current_, shown_;
  std::uint8_t shownMode_ = 0xFF, currentMode_ = 0xFF;
  bool whole_ = true;
  // Rows that differ, and in each the groups that do (rows not in `changed_` are alike).
  std::vector<int> changed_;
  std::vector<RowMask> masks_;
  std::vector<char> rowChanged_;
};

}  // namespace host
