#include "host/recording_image.h"

#include <bit>
#include <cstring>

#include "platform/vga.h"

namespace host {
namespace {

constexpr unsigned kEveryAttribute = 0xFFFF;

}  // namespace

void ImageEncoder::encode(const ImageCut& cut, EncodedImage& image) {
  image.left = cut.left;
  image.top = cut.top;
  image.width = cut.width;
  image.height = cut.height;
  image.transparent = -1;
  if (cut.planes.empty()) {
    compressor_.compress(cut.pixels, image.codes);
    return;
  }
  const std::size_t count = static_cast<std::size_t>(cut.width) * cut.height;
  pixels_.resize(count);
  changed_.resize(count);
  row_.resize(static_cast<std::size_t>(cut.byteColumns) * 8);
  rowChanged_.resize(row_.size());
  const bool allNew = cut.changed.empty();
  const std::size_t planeSize = static_cast<std::size_t>(cut.stride) * cut.height;
  const std::size_t skip = static_cast<std::size_t>(cut.left - cut.firstByte * 8);
  const std::size_t width = static_cast<std::size_t>(cut.width);
  unsigned usedByChanges = 0;  // a bit for each attribute that a changed pixel has
  for (int row = 0; row < cut.height; ++row) {
    const std::size_t rowStart = static_cast<std::size_t>(row) * cut.stride;
    // Eight pixels at a time, as the planes hold them; then the box's part of the row.
    for (int column = 0; column < cut.byteColumns; ++column) {
      const std::size_t at = rowStart + column;
      using platform::kPlaneByteSpread;
      const std::uint64_t eight = kPlaneByteSpread[cut.planes[at]] |
                                  kPlaneByteSpread[cut.planes[planeSize + at]] << 1 |
                                  kPlaneByteSpread[cut.planes[2 * planeSize + at]] << 2 |
                                  kPlaneByteSpread[cut.planes[3 * planeSize + at]] << 3;
      const std::uint64_t changed =
          allNew ? 0x0101010101010101u : kPlaneByteSpread[cut.changed[at]];
      std::memcpy(&row_[8 * static_cast<std::size_t>(column)], &eight, 8);
      std::memcpy(&rowChanged_[8 * static_cast<std::size_t>(column)], &changed, 8);
    }
    std::uint8_t* pixels = &pixels_[row * width];
    std::uint8_t* changed = &changed_[row * width];
    std::memcpy(pixels, &row_[skip], width);
    std::memcpy(changed, &rowChanged_[skip], width);
    for (std::size_t x = 0; x < width; ++x) usedByChanges |= unsigned{changed[x]} << pixels[x];
  }
  // An attribute that no changed pixel has marks the pixels that stayed: they become runs of
  // one index, which compress far better than the picture they leave in place.
  if (!allNew && usedByChanges != kEveryAttribute) {
    const auto unused = static_cast<std::uint8_t>(std::countr_one(usedByChanges));
    bool anyStayed = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (changed_[i] == 0) {
        pixels_[i] = unused;
        anyStayed = true;
      }
    }
    if (anyStayed) image.transparent = unused;
  }
  compressor_.compress(pixels_, image.codes);
}

}  // namespace host
