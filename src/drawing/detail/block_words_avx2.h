#pragma once
#include <cstdint>

#include "drawing/block_transfer.h"
#include "drawing/detail/plane_words.h"

// The block rows that each fit one screen word, all four planes of a row in one 32-byte
// vector. Only for processors with AVX2: the caller checks before it calls.
namespace drawing::blockWordsAvx2 {

// Whether this processor (and the system, which must save the wide registers) has AVX2.
bool available();

// The rectangle of `height` rows from row `top` whose plane rows each fit the screen word at
// `place`, into the image rows from `out` on. Nothing is stored at or past `end`.
void capture(planeWords::WordPlace place, std::uint8_t* out, const std::uint8_t* end, int top,
             int width, int height);

// The image rows from `in` on, plane rows that each fit one screen word, drawn from pixel x of
// row y on, combined as `action` says. Nothing is read at or past `end`.
void draw(PutAction action, int x, const std::uint8_t* in, const std::uint8_t* end, int y,
          int width, int height);

// The widths move takes, and the bytes after the image rows it reads and stores again.
constexpr int kLeastMoveWidth = 41;
constexpr int kMoveSpareBytes = 4;

// The rectangle of `height` rows from row `top`, whose plane rows each fit the screen word at
// `source`, captured into the image rows from `out` on and drawn from pixel x of row y on,
// combined as `action` says, in one pass: the picture and the image rows end as the capture and
// then the draw leave them, wherever the two rectangles overlap. For widths of 41 to 64 pixels,
// where the plane rows take 6 to 8 bytes. The 4 bytes before `out` (the image's header, written
// afterwards) may be overwritten, and the 4 bytes after the image rows are read and stored again.
void move(PutAction action, planeWords::WordPlace source, int top, int x, int y, std::uint8_t* out,
          int width, int height);

}  // namespace drawing::blockWordsAvx2
