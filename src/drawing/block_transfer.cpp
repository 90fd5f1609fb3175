#include "drawing/block_transfer.h"

#include "display/point_handover.h"

namespace drawing {

std::uint64_t blockImageBytes(std::uint32_t width, std::uint32_t height) {
  return 4 + std::uint64_t{height} * 4 * ((std::uint64_t{width} + 7) / 8);
}

// Placeholders until the transfers are built.
void getBlock(const BlockArray&) {
  display::resolveFirstPoint();
  display::resolveSecondPoint();
}
void putBlock(const BlockArray&, PutAction) { display::resolveFirstPoint(); }

}  // namespace drawing
