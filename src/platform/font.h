#pragma once
#include <cstdint>

namespace platform {

// The video BIOS's character fonts: 256 glyphs of the PC character set each, the leftmost pixel
// of a row in bit 7. Generated at build time from the console fonts. The 8 x 16 font serves the
// graphics screen's 30 text rows, the 8 x 8 font its 60 rows and the text screen's 60 rows.
extern const std::uint8_t kFont8x16[256][16];
extern const std::uint8_t kFont8x8[256][8];

}  // namespace platform
