#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "display/display_state.h"
#include "platform/pc.h"

namespace drawing {

// The screen as the fill reads and paints it, 64 pixels to a word: bit 63 of a word is its
// leftmost pixel.
//
// Word j of a row holds the pixels from origin() + 64 j on. The origin, a multiple of 8 from
// -64 to -8, is chosen per fill so that the start point lies well inside a word: a small area
// then takes one word per row wherever it lies. Pixels of a word that lie off its row are never
// used; eleven words cover a row.
class PaintWords {
 public:
  static constexpr int kRowBytes = platform::Vga::kBytesPerPlaneRow;

  // Which pixels of a word have the border colour and, when it is another one, the paint
  // colour.
  struct Masks {
    std::uint64_t border;
    std::uint64_t paint;
  };

  // The words are laid out around pixel x of the start.
  PaintWords(display::ColorIndex paint, display::ColorIndex border, int startX)
      : firstByte_(((startX - 32) >> 3 & 7) - 8) {
    for (int k = 0; k < 4; ++k) {
      paintPattern_[k] = (paint >> k) & 1 ? ~std::uint64_t{0} : 0;
      borderPattern_[k] = (border >> k) & 1 ? ~std::uint64_t{0} : 0;
    }
  }

  // The same painting a row of a tile, which repeats every 8 pixels: byte k holds plane k's
  // bits of the 8 pixels, the leftmost in bit 7. Word 0 starts at a multiple of 8 pixels, so
  // every byte of a word takes the same bits.
  PaintWords(const std::array<std::uint8_t, 4>& tileRow, display::ColorIndex border, int startX)
      : PaintWords(0, border, startX) {
    for (int k = 0; k < 4; ++k) paintPattern_[k] = std::uint64_t{tileRow[k]} * kEveryByte;
  }

  int origin() const { return firstByte_ * 8; }

  // The pixels of a word that painting gives the border colour.
  std::uint64_t paintedBorderPixels() const {
    std::uint64_t off = 0;
    for (int k = 0; k < 4; ++k) off |= paintPattern_[k] ^ borderPattern_[k];
    return swapOrder(~off);
  }

  // The masks of word j of row y; with `kPaintIsBorder` the paint pixels are the border pixels
  // and are not looked for again.
  template <bool kPaintIsBorder>
  Masks read(int y, int j) const {
    const int offset = byteOffset(y, j);
    if (offset < 0) [[unlikely]]
      return readFirstWord<kPaintIsBorder>();
    // A pixel differs from a colour where any of its plane bits differs from the colour's.
    std::uint64_t offBorder = 0;
    std::uint64_t offPaint = 0;
    for (int k = 0; k < 4; ++k) {
      std::uint64_t bits;
      std::memcpy(&bits, platform::pc.vga.planes[k].data() + offset, sizeof bits);
      offBorder |= bits ^ borderPattern_[k];
      if constexpr (!kPaintIsBorder) offPaint |= bits ^ paintPattern_[k];
    }
    const std::uint64_t border = swapOrder(~offBorder);
    return Masks{border, kPaintIsBorder ? border : swapOrder(~offPaint)};
  }

  // The border pixels of word j of row after row, for a loop that keeps this by value, so that
  // the colour's bits stay in registers while it stores elsewhere.
  class BorderColumn {
   public:
    BorderColumn(const PaintWords& words, int j)
        : words_(&words),
          j_(j),
          firstOffset_(words.byteOffset(0, j)),
          pattern0_(words.borderPattern_[0]),
          pattern1_(words.borderPattern_[1]),
          pattern2_(words.borderPattern_[2]),
          pattern3_(words.borderPattern_[3]) {}

    // As read<true>(y, j).border.
    std::uint64_t border(int y) const {
      const int offset = firstOffset_ + y * kRowBytes;
      if (offset < 0) [[unlikely]]
        return words_->read<true>(y, j_).border;
      const auto bits = [offset](int k) {
        std::uint64_t word;
        std::memcpy(&word, platform::pc.vga.planes[k].data() + offset, sizeof word);
        return word;
      };
      const std::uint64_t off = (bits(0) ^ pattern0_) | (bits(1) ^ pattern1_) |
                                (bits(2) ^ pattern2_) | (bits(3) ^ pattern3_);
      return swapOrder(~off);
    }

   private:
    const PaintWords* words_;
    int j_;
    int firstOffset_;  // where word j of row 0 starts in a plane
    std::uint64_t pattern0_, pattern1_, pattern2_, pattern3_;
  };

  // Give the pixels of masks[i] in word j of row first + i the paint colour, for the rows first
  // .. last; each mask holds pixels of its own row only. The colour's bits are kept at hand
  // rather than read again after every store to the planes, which may alias anything.
  void fillColumn(int first, int last, int j, const std::uint64_t* masks) const {
    noteDrawn(first, last, j);
    if (byteOffset(first, j) < 0) [[unlikely]] {
      fill(first, j, *masks++);
      ++first;
    }
    const std::uint64_t pattern0 = paintPattern_[0], pattern1 = paintPattern_[1],
                        pattern2 = paintPattern_[2], pattern3 = paintPattern_[3];
    auto& planes = platform::pc.vga.planes;
    std::uint8_t* at0 = planes[0].data() + byteOffset(first, j);
    std::uint8_t* at1 = planes[1].data() + byteOffset(first, j);
    std::uint8_t* at2 = planes[2].data() + byteOffset(first, j);
    std::uint8_t* at3 = planes[3].data() + byteOffset(first, j);
    const auto fillAt = [](std::uint8_t* at, std::uint64_t pattern, std::uint64_t memoryMask) {
      std::uint64_t bits;
      std::memcpy(&bits, at, sizeof bits);
      bits ^= (bits ^ pattern) & memoryMask;
      std::memcpy(at, &bits, sizeof bits);
    };
    for (int y = first; y <= last; ++y) {
      const std::uint64_t memoryMask = swapOrder(*masks++);
      fillAt(at0, pattern0, memoryMask);
      fillAt(at1, pattern1, memoryMask);
      fillAt(at2, pattern2, memoryMask);
      fillAt(at3, pattern3, memoryMask);
      at0 += kRowBytes;
      at1 += kRowBytes;
      at2 += kRowBytes;
      at3 += kRowBytes;
    }
  }

  // Give the pixels of `mask` in word j of row y the paint colour; `mask` holds pixels of row y
  // only.
  void fill(int y, int j, std::uint64_t mask) const {
    noteDrawn(y, y, j);
    const int offset = byteOffset(y, j);
    if (offset < 0) [[unlikely]] {
      fillFirstWord(mask);
      return;
    }
    const std::uint64_t memoryMask = swapOrder(mask);
    for (int k = 0; k < 4; ++k) {
      std::uint8_t* at = platform::pc.vga.planes[k].data() + offset;
      std::uint64_t bits;
      std::memcpy(&bits, at, sizeof bits);
      bits ^= (bits ^ paintPattern_[k]) & memoryMask;
      std::memcpy(at, &bits, sizeof bits);
    }
  }

 private:
  // Eight plane bytes as loaded from memory (little-endian, as planeWords requires) and as a
  // word of pixels, whose first byte is the most significant: the same swap goes either way.
  static std::uint64_t swapOrder(std::uint64_t word) { return __builtin_bswap64(word); }

  // Word j of rows first .. last, for whoever compares the picture with a copy of it.
  void noteDrawn(int first, int last, int j) const {
    const int left = origin() + 64 * j;
    platform::pc.vga.noteDrawn(left, first, left + 63, last);
  }

  // Where word j of row y starts in a plane. Only the first word of row 0 starts before the
  // plane; the last word of row 479 ends in the bytes kept after the picture.
  int byteOffset(int y, int j) const { return y * kRowBytes + firstByte_ + 8 * j; }

  // The first word of the screen, of which only the last bytes are on it.
  template <bool kPaintIsBorder>
  Masks readFirstWord() const {
    std::uint64_t offBorder = 0;
    std::uint64_t offPaint = 0;
    for (int k = 0; k < 4; ++k) {
      std::uint64_t bits = 0;
      for (int i = -firstByte_; i < 8; ++i) {
        bits |= std::uint64_t{platform::pc.vga.planes[k][firstByte_ + i]} << (56 - 8 * i);
      }
      offBorder |= bits ^ borderPattern_[k];
      offPaint |= bits ^ paintPattern_[k];
    }
    return Masks{~offBorder, kPaintIsBorder ? ~offBorder : ~offPaint};
  }

  void fillFirstWord(std::uint64_t mask) const {
    for (int k = 0; k < 4; ++k) {
      std::uint8_t* plane = platform::pc.vga.planes[k].data();
      for (int i = -firstByte_; i < 8; ++i) {
        const auto byteMask = static_cast<std::uint8_t>(mask >> (56 - 8 * i));
        std::uint8_t& b = plane[firstByte_ + i];
        b = static_cast<std::uint8_t>(b ^ ((b ^ paintPattern_[k]) & byteMask));
      }
    }
  }

  static constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

  int firstByte_;  // where word 0 of a row starts, in bytes from the row's start
  std::array<std::uint64_t, 4> paintPattern_, borderPattern_;  // colour bits spread
};

// Where the fill may go, with the numbering of PaintWords: u = x - origin, bit position u & 63
// of word u >> 6.
struct FillBounds {
  int origin;
  int uMin, uMax, yMin, yMax;
};

}  // namespace drawing
