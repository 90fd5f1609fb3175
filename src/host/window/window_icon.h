#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// One of the menu entry's icons as it is installed: a PNG file, `size` pixels square.
struct IconFile {
  int size;
  const unsigned char* png;
  std::size_t bytes;
};

// The menu entry's icons, which the build puts into the program, smallest first.
std::span<const IconFile> iconFiles();

// An icon's pixels, row by row, each 0xAARRGGBB.
struct IconPixels {
  int size = 0;
  std::vector<std::uint32_t> argb;
};

// The icons decoded, smallest first; one that cannot be decoded is left out.
std::vector<IconPixels> windowIcons();

}  // namespace host
