/*
 * Keeps two copies of the picture, the newest and the one last sent, and marks with one bit per
 * eight pixels where they differ. A take refreshes the newest copy and compares it with the sent
 * one; the queries read the marks, and shown() copies the marked rows across and clears them.
 * Several takes may come before shown(): rows a take leaves out keep their marks, and rows that
 * match again lose theirs. While whole_ is set the marks are not kept up, and the queries answer
 * for the full picture.
 */
#include "host/terminal/terminal_changes.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// Pixels hold palette indexes, so a colour can change while all pixels compare equal.
bool samePalette(const IndexedImage& a, const IndexedImage& b) {
  for (std::size_t i = 0; i < a.palette.size(); ++i) {
    if (a.palette[i].red != b.palette[i].red || a.palette[i].green != b.palette[i].green ||
        a.palette[i].blue != b.palette[i].blue) {
      return false;
    }
  }
  return true;
}

// Copied, not cast, since a group need not be aligned for a 64-bit read. Eight bytes must be
// readable; only equality is tested, so byte order is irrelevant.
std::uint64_t eightAt(const std::uint8_t* pixels) {
  std::uint64_t eight = 0;
  std::memcpy(&eight, pixels, sizeof eight);
  return eight;
}

}  // namespace

void PictureChanges::take(const platform::Vga& vga, const platform::PixelBox& drawn) {
  using platform::Vga;
  // Patching needs a mode 12h picture already in current_, so the first take after a mode change
  // captures everything.
  if (vga.biosMode != 0x12 || currentMode_ != 0x12 || current_.width != 640 ||
      current_.height != Vga::kGraphicsRows) {
    current_ = captureScreen(vga);
    currentMode_ = vga.biosMode;
    compareRows(0, current_.height);
    return;
  }
  // A new palette need not touch a pixel, so it is read even when nothing was drawn;
  // compareRows(0, 0) still notices it.
  current_.palette = shownPalette(vga);
  if (drawn.empty()) {
    compareRows(0, 0);
    return;
  }
  const int top = std::clamp(drawn.top, 0, Vga::kGraphicsRows - 1);
  const int bottom = std::clamp(drawn.bottom, 0, Vga::kGraphicsRows - 1);
  // The box includes its right and bottom edges: left 13 and right 20 give bytes 1 to 2, pixels 8
  // to 23.
  const int first = std::clamp(drawn.left, 0, 639) / kGroup;
  const int last = std::clamp(drawn.right, 0, 639) / kGroup;
  for (int y = top; y <= bottom; ++y) {
    std::uint8_t* row = &current_.pixels[static_cast<std::size_t>(y) * current_.width];
    for (int byte = first; byte <= last; ++byte) {
      const std::uint64_t eight =
          platform::attributesAt(vga.planes, y * Vga::kBytesPerPlaneRow + byte);
      for (int pixel = 0; pixel < 8; ++pixel) {
        row[byte * 8 + pixel] = static_cast<std::uint8_t>(eight >> (8 * pixel));
      }
    }
  }
  compareRows(top, bottom + 1);
}

void PictureChanges::take(const IndexedImage& picture) {
  current_ = picture;
  // Not 12h, so a later take from the VGA captures the whole screen instead of patching this
  // picture.
  currentMode_ = 0xFE;
  compareRows(0, current_.height);
}

void PictureChanges::compareRows(int top, int bottom) {
  if (current_.width != shown_.width || current_.height != shown_.height ||
      currentMode_ != shownMode_ || !samePalette(current_, shown_) ||
      current_.width > kMostGroups * kGroup) {
    // Set here but cleared only by shown(), so a later take that compares alike cannot cancel a
    // full send.
    whole_ = true;
  }
  if (whole_) return;
  if (rowChanged_.size() != static_cast<std::size_t>(current_.height)) {
    rowChanged_.assign(static_cast<std::size_t>(current_.height), 0);
    masks_.assign(static_cast<std::size_t>(current_.height), RowMask{});
    changed_.clear();
  }
  const int groups = (current_.width + kGroup - 1) / kGroup;
  for (int y = std::max(top, 0); y < std::min(bottom, current_.height); ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * current_.width;
    const std::uint8_t* now = &current_.pixels[at];
    const std::uint8_t* then = &shown_.pixels[at];
    RowMask mask{};
    bool any = false;
    if (std::memcmp(now, then, static_cast<std::size_t>(current_.width)) != 0) {
      for (int g = 0; g < groups; ++g) {
        const int x = g * kGroup;
        // A last group narrower than eight pixels is compared by its own length, as eight bytes
        // would run past the row.
        const bool differs =
            x + kGroup <= current_.width
                ? eightAt(now + x) != eightAt(then + x)
                : std::memcmp(now + x, then + x, static_cast<std::size_t>(current_.width - x)) != 0;
        if (differs) {
          mask[static_cast<std::size_t>(g / 64)] |= std::uint64_t{1} << (g % 64);
          any = true;
        }
      }
    }
    masks_[static_cast<std::size_t>(y)] = mask;
    // The old flag is tested before it is overwritten, so a row enters the list once however many
    // takes find it different.
    if (any && rowChanged_[static_cast<std::size_t>(y)] == 0) changed_.push_back(y);
    rowChanged_[static_cast<std::size_t>(y)] = any ? 1 : 0;
  }
  // Rows that are alike again leave the list.
  std::erase_if(changed_, [&](int y) { return rowChanged_[static_cast<std::size_t>(y)] == 0; });
}

bool PictureChanges::changedIn(int left, int top, int right, int bottom) const {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, current_.width);
  bottom = std::min(bottom, current_.height);
  if (right <= left || bottom <= top) return false;
  if (whole_) return true;
  const int first = left / kGroup, last = (right - 1) / kGroup;
  for (int y = top; y < bottom; ++y) {
    if (rowChanged_[static_cast<std::size_t>(y)] == 0) continue;
    const RowMask& mask = masks_[static_cast<std::size_t>(y)];
    for (int word = first / 64; word <= last / 64; ++word) {
      std::uint64_t bits = mask[static_cast<std::size_t>(word)];
      const int low = std::max(first - word * 64, 0), high = std::min(last - word * 64, 63);
      bits >>= low;
      // Groups 75 to 79 are bits 11 to 15 of word 1: shifted down by 11, then masked with 31. A
      // full word skips the mask, as shifting by 64 is undefined.
      if (high - low < 63) bits &= (std::uint64_t{1} << (high - low + 1)) - 1;
      if (bits != 0) return true;
    }
  }
  return false;
}

PictureChanges::Box PictureChanges::changedBox() const {
  if (whole_) return Box{0, 0, current_.width, current_.height};
  // Starts inside out, so the first marked group sets all four edges and no marks leave it empty.
  Box box{current_.width, current_.height, 0, 0};
  for (const int y : changed_) {
    const RowMask& mask = masks_[static_cast<std::size_t>(y)];
    for (std::size_t word = 0; word < mask.size(); ++word) {
      if (mask[word] == 0) continue;
      // Zero words were skipped because these builtins are undefined for 0. Bits 3 and 70 give
      // left 24 and right 568.
      const int low = static_cast<int>(word) * 64 + __builtin_ctzll(mask[word]);
      const int high = static_cast<int>(word) * 64 + 63 - __builtin_clzll(mask[word]);
      box.left = std::min(box.left, low * kGroup);
      box.right = std::max(box.right, std::min((high + 1) * kGroup, current_.width));
    }
    box.top = std::min(box.top, y);
    box.bottom = std::max(box.bottom, y + 1);
  }
  return box.empty() ? Box{} : box;
}

void PictureChanges::shown() {
  if (whole_ || shown_.pixels.size() != current_.pixels.size()) {
    shown_ = current_;
    shownMode_ = currentMode_;
    whole_ = false;
    rowChanged_.assign(static_cast<std::size_t>(current_.height), 0);
    masks_.assign(static_cast<std::size_t>(current_.height), RowMask{});
    changed_.clear();
    return;
  }
  // Copying the listed rows is enough: a different size, mode or palette would have set whole_.
  for (const int y : changed_) {
    const std::size_t at = static_cast<std::size_t>(y) * current_.width;
    std::memcpy(&shown_.pixels[at], &current_.pixels[at], static_cast<std::size_t>(current_.width));
    rowChanged_[static_cast<std::size_t>(y)] = 0;
    masks_[static_cast<std::size_t>(y)] = RowMask{};
  }
  changed_.clear();
}

}  // namespace host
