#pragma once
#include <cstdint>

#include "drawing/block_transfer.h"

namespace drawing {

// How putBlock combines screen words with block bits that are already 0 outside `mask`, the
// pixels of the rectangle, so that the pixels around it keep their values. Written once for
// the word types of both ways of drawing a row: two planes in a 16-byte vector, or four in a
// 32-byte one. The words go by reference: a 32-byte vector passed by value would take another
// calling convention in code built without AVX, and this is always inlined anyway.
template <PutAction kAction, class Words>
[[gnu::always_inline]] inline void mergeWithin(Words& screen, const Words& bits,
                                               std::uint64_t mask) {
  if constexpr (kAction == PutAction::Or) screen = screen | bits;
  if constexpr (kAction == PutAction::And) screen = screen & (bits | ~mask);
  if constexpr (kAction == PutAction::CopyInverted) screen = (screen | mask) ^ bits;
  if constexpr (kAction == PutAction::Copy) screen = (screen & ~mask) | bits;
  if constexpr (kAction == PutAction::Xor) screen = screen ^ bits;
}

}  // namespace drawing
