#pragma once
#include <cstdint>

#include "drawing/block_transfer.h"
#include "drawing/detail/plane_words.h"

// The block rows that each fit one screen word, two rows (eight plane words) in one 64-byte
// vector: the screen words gathered, the image's bytes moved into and out of them by one byte
// permutation, and the image read and written with byte masks, so that nothing outside it is
// touched. Only for processors with AVX-512 (foundation, byte and word, and the byte
// permutation): the caller checks before it calls.
namespace drawing::blockWordsAvx512 {

// Whether this processor (and the system, which must save the wide registers) has them.
bool available();

// The rectangle of `height` rows from row `top` whose plane rows each fit the screen word at
// `place`, into the image rows from `out` on.
void capture(planeWords::WordPlace place, std::uint8_t* out, int top, int width, int height);

// The image rows from `in` on, plane rows that each fit one screen word, drawn from pixel x of
// row y on, combined as `action` says.
void draw(PutAction action, int x, const std::uint8_t* in, int y, int width, int height);

}  // namespace drawing::blockWordsAvx512
