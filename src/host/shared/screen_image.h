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

// The colour each attribute shows now: through the attribute map to the DAC entry, each 6-bit
// value widened to 8 bits. The screenshots' palette and the window's colours.
std::array<Rgb8, 16> shownPalette(const platform::Vga& vga);

// What the display shows now.
IndexedImage captureScreen(const platform::Vga& vga);

}  // namespace host
