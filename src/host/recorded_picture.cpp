#include "host/recorded_picture.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace host {
namespace {

using platform::Vga;

constexpr int kRowBytes = Vga::kBytesPerPlaneRow;
constexpr int kRowVectors = kRowBytes / 16;
static_assert(kRowBytes % 16 == 0);
static_assert(std::endian::native == std::endian::little, "words are read from memory as bytes");

// Sixteen bytes at a time: the compiler makes one vector operation of each.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

Bytes16 load(const std::uint8_t* bytes) {
  Bytes16 v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// Into a cut, which an encoding thread reads next: written past the caches, so that the
// frame loop does not first fetch lines that the thread holds from an earlier image.
// The rows lie at multiples of 16 bytes from the start of their buffer, which any allocation
// aligns to at least 8.
void storeForEncoder(std::uint8_t* to, const void* from) {
  long long halves[2];
  std::memcpy(halves, from, sizeof halves);
  _mm_stream_si64(reinterpret_cast<long long*>(to), halves[0]);
  _mm_stream_si64(reinterpret_cast<long long*>(to + 8), halves[1]);
}

// A row's bits that differ between two pictures of four planes, in any plane.
struct RowDifference {
  Bytes16 bytes[kRowVectors];

  RowDifference(const platform::VgaPlanes& planes, const std::uint8_t* shown, int offset) {
    for (int v = 0; v < kRowVectors; ++v) {
      const int at = offset + 16 * v;
      bytes[v] = (load(&planes[0][at]) ^ load(shown + at)) |
                 (load(&planes[1][at]) ^ load(shown + Vga::kPlaneBytes + at)) |
                 (load(&planes[2][at]) ^ load(shown + 2 * Vga::kPlaneBytes + at)) |
                 (load(&planes[3][at]) ^ load(shown + 3 * Vga::kPlaneBytes + at));
    }
  }

  bool any() const {
    Bytes16 all = bytes[0];
    for (int v = 1; v < kRowVectors; ++v) all |= bytes[v];
    std::uint64_t halves[2];
    std::memcpy(halves, &all, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  }

  // The leftmost and the rightmost pixel that differ (the row must have one).
  std::pair<int, int> extent() const {
    constexpr int kWords = kRowBytes / 8;
    std::uint64_t words[kWords];
    std::memcpy(words, bytes, sizeof words);
    int first = 0, last = kWords - 1;
    while (words[first] == 0) ++first;
    while (words[last] == 0) --last;
    // The lowest byte of a word is its leftmost byte column, whose bit 7 is the leftmost pixel.
    const int firstByte = first * 8 + std::countr_zero(words[first]) / 8;
    const int lastByte = last * 8 + 7 - std::countl_zero(words[last]) / 8;
    const auto byteAt = [&words](int byte) {
      return static_cast<std::uint8_t>(words[byte / 8] >> (8 * (byte % 8)));
    };
    return {firstByte * 8 + std::countl_zero(byteAt(firstByte)),
            lastByte * 8 + 7 - std::countr_zero(byteAt(lastByte))};
  }
};

}  // namespace

RecordedPicture::RecordedPicture() : shown_(4 * static_cast<std::size_t>(Vga::kPlaneBytes)) {}

bool RecordedPicture::cut(const platform::VgaPlanes& planes, ImageCut& cut) {
  std::uint8_t* const shown = shown_.data();
  int top = 0, bottom = Vga::kGraphicsRows - 1, left = 0, right = kRowBytes * 8 - 1;
  if (known_) {
    top = Vga::kGraphicsRows;
    bottom = -1;
    left = kRowBytes * 8;
    right = -1;
    for (int y = 0; y < Vga::kGraphicsRows; ++y) {
      const RowDifference difference(planes, shown, y * kRowBytes);
      if (!difference.any()) continue;
      const auto [first, last] = difference.extent();
      top = std::min(top, y);
      bottom = y;
      left = std::min(left, first);
      right = std::max(right, last);
    }
    if (bottom < 0) return false;
  }

  cut.left = left;
  cut.top = top;
  cut.width = right - left + 1;
  cut.height = bottom - top + 1;
  cut.firstByte = left / 8;
  cut.byteColumns = right / 8 - cut.firstByte + 1;
  cut.pixels.clear();
  // The rows are laid out whole, but only the vectors the box reaches are copied.
  const std::size_t planeSize = static_cast<std::size_t>(kRowBytes) * cut.height;
  cut.planes.resize(4 * planeSize);
  cut.changed.resize(known_ ? planeSize : 0);  // none: every pixel is new
  const int firstVector = cut.firstByte / 16;
  const int lastVector = (cut.firstByte + cut.byteColumns - 1) / 16;
  for (int row = 0; row < cut.height; ++row) {
    const int offset = (top + row) * kRowBytes;
    const std::size_t at = static_cast<std::size_t>(row) * kRowBytes;
    if (known_) {
      const RowDifference difference(planes, shown, offset);
      for (int v = firstVector; v <= lastVector; ++v) {
        storeForEncoder(&cut.changed[at + 16 * v], &difference.bytes[v]);
      }
    }
    for (int plane = 0; plane < 4; ++plane) {
      std::uint8_t* cutRow = &cut.planes[plane * planeSize + at];
      std::uint8_t* shownRow = shown + plane * Vga::kPlaneBytes + offset;
      const std::uint8_t* row = &planes[plane][offset];
      for (int v = firstVector; v <= lastVector; ++v) {
        storeForEncoder(cutRow + 16 * v, row + 16 * v);
        std::memcpy(shownRow + 16 * v, row + 16 * v, 16);
      }
    }
  }
  // The streamed stores are seen by other threads only after this.
  _mm_sfence();
  known_ = true;
  return true;
}

}  // namespace host
