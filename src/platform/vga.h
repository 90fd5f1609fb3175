#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace platform {

// A palette entry of the VGA's colour table: 6-bit red, green and blue (0 to 63).
struct Rgb6 {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// A box of pixels, its edges included; none at all while right < left. Boxes are added with
// no test for an empty one, so that a drawing pays four comparisons for noting where it drew.
struct PixelBox {
  static constexpr int kFar = 1 << 20;
  int left = kFar, top = kFar, right = -kFar, bottom = -kFar;

  bool empty() const { return right < left || bottom < top; }
  void add(int boxLeft, int boxTop, int boxRight, int boxBottom) {
    left = std::min(left, boxLeft);
    top = std::min(top, boxTop);
    right = std::max(right, boxRight);
    bottom = std::max(bottom, boxBottom);
  }
  void add(const PixelBox& box) { add(box.left, box.top, box.right, box.bottom); }
};

// The display adapter's memory and registers, as far as the program can see them.
struct Vga {
  // Mode 12h: four bit planes, 80 bytes per row, 480 rows; the leftmost pixel of a byte is its
  // bit 7. The guard bytes after the picture let word-wide access at the end of the last row
  // stay inside the array; they are never shown. Each plane starts on a cache line, so that
  // word-wide access to a row stays aligned where the row is.
  static constexpr int kBytesPerPlaneRow = 80;
  static constexpr int kGraphicsRows = 480;
  static constexpr int kPlaneBytes = kBytesPerPlaneRow * kGraphicsRows;
  static constexpr int kPlaneGuardBytes = 64;
  alignas(64) std::array<std::array<std::uint8_t, kPlaneBytes + kPlaneGuardBytes>, 4> planes{};
  static_assert((kPlaneBytes + kPlaneGuardBytes) % 64 == 0);
  // Every pixel of the planes written since the box was last taken; it may hold more, never
  // less. Whoever keeps a copy of the picture (a recording) compares only this much of it.
  PixelBox drawn;
  void noteDrawn(int left, int top, int right, int bottom) { drawn.add(left, top, right, bottom); }
  void noteAllDrawn() { drawn.add(0, 0, kBytesPerPlaneRow * 8 - 1, kGraphicsRows - 1); }
  PixelBox takeDrawn() { return std::exchange(drawn, PixelBox{}); }

  // Text mode 03h: 80 x 25 cells, each a character byte and an attribute byte; 80 x 60 with
  // the 8 x 8 font loaded.
  static constexpr int kTextColumns = 80;
  static constexpr int kTextRows = 25;
  static constexpr int kMostTextRows = 60;
  struct TextCell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    friend bool operator==(const TextCell&, const TextCell&) = default;
  };
  std::array<TextCell, kTextColumns * kMostTextRows> textCells{};

  std::array<Rgb6, 16> palette{};               // the DAC entries the attributes show
  std::array<std::uint8_t, 16> attributeMap{};  // attribute controller: attribute -> entry
  std::uint8_t border = 0;

  std::uint8_t biosMode = 0x03;                  // the video mode the BIOS last set
  std::uint8_t textRows = 25;                    // rows of the current mode's text grid
  std::uint8_t fontHeight = 16;                  // pixel rows of a character cell: 16 or 8
  std::uint8_t cursorRow = 0, cursorColumn = 0;  // page 0, 0-based
  bool cursorVisible = true;
  std::uint8_t activePage = 0;
};

using VgaPlanes = decltype(Vga::planes);

// For a plane byte, its eight bits spread to the low bit of eight bytes, the leftmost pixel
// (bit 7) in the lowest byte.
inline constexpr std::array<std::uint64_t, 256> kPlaneByteSpread = [] {
  std::array<std::uint64_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    for (int pixel = 0; pixel < 8; ++pixel) {
      if ((byte >> (7 - pixel)) & 1) table[byte] |= std::uint64_t{1} << (8 * pixel);
    }
  }
  return table;
}();

// The colour attributes of the eight pixels at one byte offset of the mode-12h planes, one
// bit from each plane: a byte each, the leftmost pixel in the lowest byte.
inline std::uint64_t attributesAt(const VgaPlanes& planes, int offset) {
  return kPlaneByteSpread[planes[0][offset]] | kPlaneByteSpread[planes[1][offset]] << 1 |
         kPlaneByteSpread[planes[2][offset]] << 2 | kPlaneByteSpread[planes[3][offset]] << 3;
}

// One pixel of the mode-12h planes: its colour attribute.
inline std::uint8_t pixelOf(const VgaPlanes& planes, int x, int y) {
  const std::uint64_t eight = attributesAt(planes, y * Vga::kBytesPerPlaneRow + (x >> 3));
  return static_cast<std::uint8_t>(eight >> (8 * (x & 7)));
}

inline void setPixelOf(VgaPlanes& planes, int x, int y, int color) {
  const int offset = y * Vga::kBytesPerPlaneRow + (x >> 3);
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
  for (int plane = 0; plane < 4; ++plane) {
    std::uint8_t& b = planes[plane][offset];
    b = (color >> plane) & 1 ? static_cast<std::uint8_t>(b | mask)
                             : static_cast<std::uint8_t>(b & ~mask);
  }
}

// The 16 colours of the standard palette, in 6-bit steps.
extern const std::array<Rgb6, 16> kStandardPalette;

}  // namespace platform
