#include "host/recording/recording_image.h"

#include <bit>
#include <cstring>

#include "platform/vga.h"

namespace host {
namespace {

constexpr unsigned kEveryAttribute = 0xFFFF;

// Which colour attributes the changed pixels of a cut have, a bit for each, and how many
// changed pixels there are: worked out on the planes' bits, 64 pixels at a time.
struct ChangedAttributes {
  unsigned used = 0;
  std::size_t changed = 0;
};

ChangedAttributes changedAttributes(const ImageCut& cut) {
  const std::size_t planeSize = static_cast<std::size_t>(cut.stride) * cut.height;
  const int words = (cut.byteColumns + 7) / 8;
  const int lastBytes = cut.byteColumns - 8 * (words - 1);
  // Bytes of a row's last word past the box are no pixels of the image.
  const std::uint64_t lastMask =
      lastBytes == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * lastBytes)) - 1;
  std::uint64_t found[16] = {};
  ChangedAttributes result;
  const auto word = [](const std::uint8_t* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  for (int row = 0; row < cut.height; ++row) {
    const std::size_t rowStart = static_cast<std::size_t>(row) * cut.stride;
    for (int w = 0; w < words; ++w) {
      const std::size_t at = rowStart + 8 * static_cast<std::size_t>(w);
      const std::uint64_t c =
          word(&cut.changed[at]) & (w + 1 == words ? lastMask : ~std::uint64_t{0});
      if (c == 0) continue;
      result.changed += static_cast<std::size_t>(std::popcount(c));
      const std::uint64_t p0 = word(&cut.planes[at]), p1 = word(&cut.planes[planeSize + at]);
      const std::uint64_t p2 = word(&cut.planes[2 * planeSize + at]);
      const std::uint64_t p3 = word(&cut.planes[3 * planeSize + at]);
      // The pixels whose two low plane bits are k, and those of the changed ones whose two
      // high bits are k: an attribute's changed pixels are where both meet.
      const std::uint64_t low[4] = {~p0 & ~p1, p0 & ~p1, ~p0 & p1, p0 & p1};
      const std::uint64_t high[4] = {c & ~p2 & ~p3, c & p2 & ~p3, c & ~p2 & p3, c & p2 & p3};
      for (int a = 0; a < 16; ++a) found[a] |= low[a & 3] & high[a >> 2];
    }
  }
  for (int a = 0; a < 16; ++a) result.used |= found[a] != 0 ? 1u << a : 0;
  return result;
}

}  // namespace

void ImageEncoder::encode(const ImageCut& cut, EncodedImage& image) {
  image.left = cut.left;
  image.top = cut.top;
  image.width = cut.width;
  image.height = cut.height;
  image.transparent = -1;
  if (!cut.fromPlanes) {
    compressor_.compress(cut.pixels, image.codes);
    return;
  }
  const std::size_t count = static_cast<std::size_t>(cut.width) * cut.height;
  // An attribute that no changed pixel has marks the pixels that stayed: they become runs of
  // one index, which compress far better than the picture they leave in place.
  if (!cut.allNew) {
    const ChangedAttributes changed = changedAttributes(cut);
    if (changed.used != kEveryAttribute && changed.changed < count) {
      image.transparent = std::countr_one(changed.used);
    }
  }
  pixels_.resize(count);
  row_.resize(static_cast<std::size_t>(cut.byteColumns) * 8);
  const std::size_t planeSize = static_cast<std::size_t>(cut.stride) * cut.height;
  const std::size_t skip = static_cast<std::size_t>(cut.left - cut.firstByte * 8);
  const std::size_t width = static_cast<std::size_t>(cut.width);
  const bool marksStayed = image.transparent >= 0;
  const std::uint64_t stayed = 0x0101010101010101u * static_cast<std::uint8_t>(image.transparent);
  for (int row = 0; row < cut.height; ++row) {
    const std::size_t rowStart = static_cast<std::size_t>(row) * cut.stride;
    // Eight pixels at a time, as the planes hold them; then the box's part of the row.
    for (int column = 0; column < cut.byteColumns; ++column) {
      const std::size_t at = rowStart + column;
      using platform::kPlaneByteSpread;
      std::uint64_t eight = kPlaneByteSpread[cut.planes[at]] |
                            kPlaneByteSpread[cut.planes[planeSize + at]] << 1 |
                            kPlaneByteSpread[cut.planes[2 * planeSize + at]] << 2 |
                            kPlaneByteSpread[cut.planes[3 * planeSize + at]] << 3;
      if (marksStayed) {
        const std::uint64_t changed = kPlaneByteSpread[cut.changed[at]] * 0xFF;
        eight = (eight & changed) | (stayed & ~changed);
      }
      std::memcpy(&row_[8 * static_cast<std::size_t>(column)], &eight, 8);
    }
    std::memcpy(&pixels_[row * width], &row_[skip], width);
  }
  compressor_.compress(pixels_, image.codes);
}

}  // namespace host
