/*
 * Compares the planes with a kept copy of what was last reported, eight bytes at a time, and
 * brings that copy up to date row by row. With no valid copy it takes everything over and reports
 * the whole picture.
 */
#include "host/window/window_changes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace host {
namespace {

using platform::Vga;

constexpr int kRowWords = Vga::kBytesPerPlaneRow / 8;
// Both divisions must be exact: left-over bytes would never be compared, and a partial last band
// would read past the last row.
static_assert(Vga::kBytesPerPlaneRow % 8 == 0);
static_assert(Vga::kGraphicsRows % PictureChanges::kBandRows == 0);

std::uint64_t wordAt(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Where the first and the last byte that differ lie in a word loaded from memory.
int firstByte(std::uint64_t differs) {
  // The word must not be zero. On a little-endian machine 0xFF0000 has 16 zero bits below, so byte
  // 2.
  return (std::endian::native == std::endian::little ? std::countr_zero(differs)
                                                     : std::countl_zero(differs)) /
         8;
}
int lastByte(std::uint64_t differs) {
  return 7 - (std::endian::native == std::endian::little ? std::countl_zero(differs)
                                                         : std::countr_zero(differs)) /
                 8;
}

}  // namespace

PictureChanges::PictureChanges() : shown_(4 * static_cast<std::size_t>(Vga::kPlaneBytes)) {
  changed_.reserve(Vga::kGraphicsRows / kBandRows);
}

// The result refers to a member that the next call clears and refills.
const std::vector<PictureRect>& PictureChanges::take(const platform::VgaPlanes& planes) {
  changed_.clear();
  const auto shownPlane = [this](int plane) { return &shown_[plane * Vga::kPlaneBytes]; };
  if (!known_) {
    for (int plane = 0; plane < 4; ++plane) {
      std::memcpy(shownPlane(plane), planes[plane].data(), Vga::kPlaneBytes);
    }
    known_ = true;
    changed_.push_back({0, 0, Vga::kBytesPerPlaneRow * 8, Vga::kGraphicsRows});
    return changed_;
  }
  for (int top = 0; top < Vga::kGraphicsRows; top += kBandRows) {
    // These starting values mean no difference yet; a band without one keeps last at -1 and adds
    // nothing.
    int first = Vga::kBytesPerPlaneRow, last = -1;
    for (int y = top; y < top + kBandRows; ++y) {
      const int offset = y * Vga::kBytesPerPlaneRow;
      // Eight columns of bytes at a time, a bit set wherever any plane differs.
      std::uint64_t differs[kRowWords];
      std::uint64_t anywhere = 0;
      for (int w = 0; w < kRowWords; ++w) {
        const int at = offset + 8 * w;
        differs[w] = (wordAt(&planes[0][at]) ^ wordAt(shownPlane(0) + at)) |
                     (wordAt(&planes[1][at]) ^ wordAt(shownPlane(1) + at)) |
                     (wordAt(&planes[2][at]) ^ wordAt(shownPlane(2) + at)) |
                     (wordAt(&planes[3][at]) ^ wordAt(shownPlane(3) + at));
        anywhere |= differs[w];
      }
      // Besides saving work, this guarantees the two searches below a nonzero word to stop at.
      if (anywhere == 0) continue;
      int firstWord = 0, lastWord = kRowWords - 1;
      while (differs[firstWord] == 0) ++firstWord;
      while (differs[lastWord] == 0) --lastWord;
      first = std::min(first, firstWord * 8 + firstByte(differs[firstWord]));
      last = std::max(last, lastWord * 8 + lastByte(differs[lastWord]));
      // Copied only after comparing, so that the next call doesn't report this row again.
      for (int plane = 0; plane < 4; ++plane) {
        std::memcpy(shownPlane(plane) + offset, &planes[plane][offset], Vga::kBytesPerPlaneRow);
      }
    }
    // Bytes 3 to 5 give x 24 and width 24, since a byte holds eight pixels.
    if (last >= 0) changed_.push_back({first * 8, top, (last - first + 1) * 8, kBandRows});
  }
  return changed_;
}

}  // namespace host
