#pragma once
#include <array>
#include <cstdint>

#include "platform/vga.h"

namespace host {

// Texels are 32-bit 0x00RRGGBB, the layout of the window's texture.
using Texel = std::uint32_t;
using TexelPalette = std::array<Texel, 16>;

// The colour each attribute shows now: through the attribute map to the DAC entry, each 6-bit
// value widened to 8 bits as in the screenshots.
TexelPalette texelPalette(const platform::Vga& vga);

// The mode-12h picture straight from the four planes into texels, each pixel as a square of
// `scale` x `scale` texels (640 x 480 at scale 1); `pitch` counts texels from one row to the
// next.
void convertPlanarPicture(const platform::Vga& vga, const TexelPalette& palette, Texel* texels,
                          int pitch, int scale = 1);

// The text screen, 640 x 400, rendered as the screenshots render it.
void convertTextScreen(const platform::Vga& vga, Texel* texels, int pitch);

}  // namespace host
