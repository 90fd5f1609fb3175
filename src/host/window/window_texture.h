#pragma once
#include <array>
#include <cstdint>

#include "host/window/window_changes.h"
#include "platform/vga.h"

namespace host {

// Texels are the window's 32-bit pixels; a palette holds the 16 colours as the window stores
// them.
using Texel = std::uint32_t;
using TexelPalette = std::array<Texel, 16>;

// The colour each attribute shows now, as 0x00RRGGBB: through the attribute map to the DAC
// entry, each 6-bit value widened to 8 bits as in the screenshots.
TexelPalette texelPalette(const platform::Vga& vga);

// The mode-12h picture straight from the four planes into texels, each pixel as a square of
// `scale` x `scale` texels (640 x 480 at scale 1); `pitch` counts texels from one row to the
// next.
void convertPlanarPicture(const platform::Vga& vga, const TexelPalette& palette, Texel* texels,
                          int pitch, int scale = 1);
// The same for `part` of the picture (x and width multiples of 8): only the texels that show it
// are written, where they lie in the whole picture.
void convertPlanarPart(const platform::Vga& vga, const TexelPalette& palette, Texel* texels,
                       int pitch, int scale, const PictureRect& part);

// The picture stretched to any width x height by nearest neighbour: texel (x, y) shows the
// pixel (x * 640 / width, y * 480 / height). Only the texels that show `part` are written.
void stretchPlanarPart(const platform::Vga& vga, const TexelPalette& palette, Texel* texels,
                       int pitch, int width, int height, const PictureRect& part);

// The texels that show `part` of a sourceWidth x sourceHeight picture stretched so to width x
// height.
PictureRect stretchedRect(const PictureRect& part, int sourceWidth, int sourceHeight, int width,
                          int height);

// The text screen, 640 x 400 as the screenshots render it, stretched so to width x height.
void convertTextScreen(const platform::Vga& vga, const TexelPalette& palette, Texel* texels,
                       int pitch, int width = 640, int height = 400);

}  // namespace host
