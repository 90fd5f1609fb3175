#pragma once
#include <cstdint>

namespace platform {

// The video BIOS's 8 x 16 character font: 256 glyphs of the PC character set, 16 rows each,
// the leftmost pixel of a row in bit 7. Generated at build time from the console font.
extern const std::uint8_t kFont8x16[256][16];

}  // namespace platform
