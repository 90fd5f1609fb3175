#pragma once
#include <cstdint>
#include <optional>

#include "platform/vga.h"

namespace platform {

enum class VideoAdapter { Vga, Ega };

// The video BIOS services the program uses, working on pc.vga.
namespace videoBios {

// Function 00h: set a video mode. 03h is the 80 x 25 colour text mode; 12h the 640 x 480
// 16-colour mode. Setting a mode clears the display memory, loads the mode's palette and puts
// the cursor at the top left.
void setVideoMode(std::uint8_t mode);

// Function 11h: load the 8 x 8 font for 60 text rows. In mode 12h the text grid becomes 60 rows
// of 8 x 8 cells; in text mode 03h the screen shows 80 x 60 cells on 480 scan lines. The
// picture and the cells are kept.
void loadFont8x8For60Rows();

// Function 0Fh: the current video mode.
std::uint8_t currentVideoMode();

// Function 1Bh (functionality and state information), reduced to what the program asks: does
// the adapter answer the query, and does its table of supported modes list the mode.
bool answersFunctionalityQuery();
bool supportsMode(std::uint8_t mode);

// Function 02h / 03h: cursor position on page 0 (0-based row and column).
void setCursorPosition(std::uint8_t row, std::uint8_t column);
void setCursorVisible(bool visible);

// Function 09h: write a character with an attribute at the cursor, count times, without moving
// the cursor. In mode 12h the whole cell (8 x 16, or 8 x 8 with that font) is replaced: glyph
// pixels in the attribute's colour, the rest colour 0; an attribute with bit 7 set XORs the
// glyph into the picture.
void writeCharacterAttribute(std::uint8_t character, std::uint8_t attribute, int count = 1);

// Function 06h: scroll the text rows top..bottom (0-based, inclusive) up by one text row over
// the full width; the uncovered row takes the fill attribute (mode 12h: colour fill & 0Fh).
void scrollUp(int top, int bottom, std::uint8_t fill);

// Function 0Eh: teletype output of one byte at the cursor: CR, LF, BS and BEL act; every other
// byte is drawn and the cursor moves on, wrapping and scrolling the whole screen.
void teletype(std::uint8_t character, std::uint8_t attribute);

// Palette registers: load the standard palette (border black, attributes to themselves).
void loadStandardPalette();

}  // namespace videoBios
}  // namespace platform
