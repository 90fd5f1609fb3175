#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/vga.h"

namespace host {

struct Rgb8 {
  std::uint8_t red, green, blue;
};

// The screen as an indexed picture: in mode 12h each pixel's index is its colour attribute;
// on the text screen the rendered cells.
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height indices
  std::array<Rgb8, 16> palette{};
};

// A 6-bit DAC value as an 8-bit one.
inline std::uint8_t eightBit(std::uint8_t sixBit) {
  return static_cast<std::uint8_t>((sixBit * 255 + 31) / 63);
}

// What the display shows now.
IndexedImage captureScreen(const platform::Vga& vga);

}  // namespace host
