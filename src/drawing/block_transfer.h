#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "numeric/single.h"

namespace drawing {

// How putBlock combines a block pixel with the screen pixel under it, bit by bit.
enum class PutAction : std::uint8_t { Or = 0, And = 1, CopyInverted = 2, Copy = 3, Xor = 4 };

// An array as the block operations receive it: its whole storage and the element at which the
// image begins.
struct BlockArray {
  std::span<std::uint8_t> storage;
  std::size_t elementSize = 4;
  std::ptrdiff_t startElement = 0;
};

// Capture the rectangle between the pending first and second points into the array as a
// BlockImage: width word, height word, then each row as plane rows 0 to 3.
void getBlock(const BlockArray& array);

// Draw the BlockImage from the array with its top-left corner at the pending first point.
void putBlock(const BlockArray& array, PutAction action);

// getBlock(array), then the first point set to (targetX, targetY), then putBlock(array, action),
// in one pass over the rows, where that gives the same picture and image and nothing can fail
// or be out of the ordinary: both points absolute and pending as reals, a rectangle on the
// screen 41 to 64 pixels wide, whose rows, and the target's, each fit one screen word, the
// image with 4 bytes to spare in the array, the target inside the Viewport, and the AVX2 or
// AVX-512 row code chosen. Otherwise false, and nothing has changed: the calls are to be made.
bool moveBlock(const BlockArray& array, numeric::Single targetX, numeric::Single targetY,
               PutAction action);

// Bytes of a BlockImage of the given size: 4 + height * 4 * ceil(width / 8).
std::uint64_t blockImageBytes(std::uint32_t width, std::uint32_t height);

// The code for blocks whose plane rows each fit one screen word (the program's own): two
// planes at a time in 16-byte vectors on any processor, all four in one 32-byte vector on one
// with AVX2, or two whole rows in one 64-byte vector on one with AVX-512; the widest this
// processor has is taken. All give the same bytes; tests and benchmarks choose each in turn.
enum class BlockRowCode : std::uint8_t { Pairs, Avx2, Avx512 };
BlockRowCode blockRowCode();
// Refused (false, nothing changed) for code this processor cannot run.
bool chooseBlockRowCode(BlockRowCode code);

}  // namespace drawing
