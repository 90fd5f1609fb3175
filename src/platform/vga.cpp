/*
 * Holds the sixteen start-up colours, ordered by attribute number, which loadStandardPalette
 * copies as one block into the adapter's palette.
 */
#include "platform/vga.h"

namespace platform {

const std::array<Rgb6, 16> kStandardPalette = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

}  // namespace platform
