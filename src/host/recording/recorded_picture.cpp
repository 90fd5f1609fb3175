#include "host/recording/recorded_picture.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace host {
namespace {

using platform::Vga;

constexpr int kRowBytes = Vga::kBytesPerPlaneRow;
constexpr int kRowVectors = kRowBytes / 16;
// The shown copy keeps the planes' own layout, guard bytes and all.
constexpr int kStride = Vga::kPlaneBytes + Vga::kPlaneGuardBytes;
static_assert(kRowBytes % 16 == 0);
static_assert(std::endian::native == std::endian::little, "words are read from memory as bytes");

// Sixteen bytes at a time: the compiler makes one vector operation of each.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

Bytes16 load(const std::uint8_t* bytes) {
  Bytes16 v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// Into a cut, which an encoding thread reads next: written past the caches, whole lines at a
// time, so that the frame loop does not first fetch lines that a thread holds from an earlier
// image. The cut's rows lie at multiples of 16 bytes from the start of its buffers, which any
// allocation aligns to 16.
void storeForEncoder(std::uint8_t* to, Bytes16 bytes) {
  __m128i v;
  std::memcpy(&v, &bytes, sizeof v);
  _mm_stream_si128(reinterpret_cast<__m128i*>(to), v);
}

// From byte 16 - n on, 16 bytes that keep the first 16 - n of a vector and drop the rest.
constexpr std::uint8_t kKeepFirst[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A row's bits that differ between two pictures of four planes, in any plane, in the byte
// columns from `fromColumn` on, `count` of them; the others are taken as equal. The last vector may
// reach past the row, into bytes left of the columns in the next row or into the guard bytes:
// what it finds there is dropped.
struct RowDifference {
  Bytes16 bytes[kRowVectors] = {};  // from column `firstColumn` on
  int firstColumn;

  RowDifference(const platform::VgaPlanes& planes, const std::uint8_t* shown, int offset,
                int fromColumn, int count)
      : firstColumn(fromColumn) {
    const int vectors = (count + 15) / 16;
    for (int v = 0; v < vectors; ++v) {
      const int at = offset + firstColumn + 16 * v;
      bytes[v] = (load(&planes[0][at]) ^ load(shown + at)) |
                 (load(&planes[1][at]) ^ load(shown + kStride + at)) |
                 (load(&planes[2][at]) ^ load(shown + 2 * kStride + at)) |
                 (load(&planes[3][at]) ^ load(shown + 3 * kStride + at));
    }
    // The last vector's bytes past the columns, 16 * vectors - count of them, are dropped.
    bytes[vectors - 1] &= load(&kKeepFirst[16 * vectors - count]);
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
    return {(firstColumn + firstByte) * 8 + std::countl_zero(byteAt(firstByte)),
            (firstColumn + lastByte) * 8 + 7 - std::countr_zero(byteAt(lastByte))};
  }
};

}  // namespace

RecordedPicture::RecordedPicture() : shown_(4 * static_cast<std::size_t>(kStride)) {}

bool RecordedPicture::cut(const platform::VgaPlanes& planes, const platform::PixelBox& drawn,
                          ImageCut& cut) {
  std::uint8_t* const shown = shown_.data();
  int top = 0, bottom = Vga::kGraphicsRows - 1, left = 0, right = kRowBytes * 8 - 1;
  if (known_) {
    // Outside what was drawn the picture is as shown: the rest is not looked at.
    const int drawnTop = std::max(drawn.top, 0);
    const int drawnBottom = std::min(drawn.bottom, Vga::kGraphicsRows - 1);
    const int drawnLeft = std::max(drawn.left, 0);
    const int drawnRight = std::min(drawn.right, kRowBytes * 8 - 1);
    if (drawnTop > drawnBottom || drawnLeft > drawnRight) return false;
    const int drawnFirst = drawnLeft / 8;
    const int drawnColumns = drawnRight / 8 - drawnFirst + 1;
    top = Vga::kGraphicsRows;
    bottom = -1;
    left = kRowBytes * 8;
    right = -1;
    for (int y = drawnTop; y <= drawnBottom; ++y) {
      const RowDifference difference(planes, shown, y * kRowBytes, drawnFirst, drawnColumns);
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
  cut.fromPlanes = true;
  cut.allNew = !known_;
  // The box's bytes only, 16 at a time. A row's last vector may reach past the box: into bytes
  // that stayed as shown (the next row's, left of the box) or into the guard bytes, which the
  // shown copy has too.
  const int vectors = (cut.byteColumns + 15) / 16;
  cut.stride = 16 * vectors;
  const std::size_t planeSize = static_cast<std::size_t>(cut.stride) * cut.height;
  ImageCut::makeRoom(cut.planes, 4 * planeSize);
  if (known_) ImageCut::makeRoom(cut.changed, planeSize);
  for (int row = 0; row < cut.height; ++row) {
    const int offset = (top + row) * kRowBytes + cut.firstByte;
    const std::size_t at = static_cast<std::size_t>(row) * cut.stride;
    for (int v = 0; v < vectors; ++v) {
      const int from = offset + 16 * v;
      const Bytes16 now[4] = {load(&planes[0][from]), load(&planes[1][from]),
                              load(&planes[2][from]), load(&planes[3][from])};
      std::uint8_t* const shownAt = shown + from;
      if (known_) {
        const Bytes16 changed = (now[0] ^ load(shownAt)) | (now[1] ^ load(shownAt + kStride)) |
                                (now[2] ^ load(shownAt + 2 * kStride)) |
                                (now[3] ^ load(shownAt + 3 * kStride));
        storeForEncoder(&cut.changed[at + 16 * v], changed);
      }
      for (int plane = 0; plane < 4; ++plane) {
        storeForEncoder(&cut.planes[plane * planeSize + at + 16 * v], now[plane]);
        std::memcpy(shownAt + plane * kStride, &now[plane], 16);
      }
    }
  }
  // The streamed stores are seen by other threads only after this.
  _mm_sfence();
  known_ = true;
  return true;
}

}  // namespace host
