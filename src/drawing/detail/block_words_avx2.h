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

}  // namespace drawing::blockWordsAvx2
