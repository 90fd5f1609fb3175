#include "host/recording/recording_image.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/vga.h"

namespace host {
namespace {

constexpr unsigned kEveryAttribute = 0xFFFF;
constexpr std::uint8_t kPastTheColours = 16;
// The shortest runs of stayed pixels made transparent (markStayedRuns).
constexpr std::size_t kShortestRunAtARowsEnd = 4;
constexpr std::size_t kShortestRunBetweenChanges = 8;
// The shortest of them that the compressor takes a string at a time: shorter ones cost more
// in the switch than they save.
constexpr std::size_t kShortestStretch = 16;

// Which colour attributes the changed pixels of a cut have, a bit for each: worked out on the
// planes' bits, 64 pixels at a time.
unsigned changedAttributes(const ImageCut& cut) {
  const std::size_t planeSize = static_cast<std::size_t>(cut.stride) * cut.height;
  const int words = (cut.byteColumns + 7) / 8;
  const int lastBytes = cut.byteColumns - 8 * (words - 1);
  // Bytes of a row's last word past the box are no pixels of the image.
  const std::uint64_t lastMask =
      lastBytes == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * lastBytes)) - 1;
  std::uint64_t found[16] = {};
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
  unsigned used = 0;
  for (int a = 0; a < 16; ++a) used |= found[a] != 0 ? 1u << a : 0;
  return used;
}

// The first place from `at` on, before `end`, whose byte is not `value`: eight at a time.
std::size_t skipWhile(const std::uint8_t* bytes, std::size_t at, std::size_t end,
                      std::uint8_t value) {
  const std::uint64_t all = 0x0101010101010101u * value;
  for (; at + 8 <= end; at += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes + at, sizeof w);
    if (w != all) return at + static_cast<std::size_t>(std::countr_zero(w ^ all)) / 8;
  }
  while (at < end && bytes[at] == value) ++at;
  return at;
}

// Bytes of 0 and 1 as bits, the first byte the lowest bit, 16 at a time; the bits past the
// last byte are 0.
void packBits(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& bits) {
  const std::size_t n = bytes.size();
  bits.assign((n + 63) / 64 + 1, 0);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    // A byte's bit 0 moved up to its bit 7, which the mask takes.
    const auto sixteen = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7)));
    bits[i / 64] |= sixteen << (i % 64);
  }
  for (; i < n; ++i) bits[i / 64] |= std::uint64_t{bytes[i]} << (i % 64);
}

// The first place from `at` on whose bit is `set`, or `end`.
std::size_t nextBit(std::span<const std::uint64_t> bits, std::size_t at, std::size_t end,
                    bool set) {
  std::size_t word = at / 64;
  if (at >= end) return end;
  const std::uint64_t flip = set ? 0 : ~std::uint64_t{0};
  std::uint64_t w = (bits[word] ^ flip) & (~std::uint64_t{0} << (at % 64));
  while (w == 0) {
    if (++word * 64 >= end) return end;
    w = bits[word] ^ flip;
  }
  return std::min(end, word * 64 + static_cast<std::size_t>(std::countr_zero(w)));
}

// The first place from `at` on where four bits in a row are set, or `end`: where a run of at
// least four begins, when `at` is no place inside a run.
std::size_t nextFourSet(std::span<const std::uint64_t> bits, std::size_t at, std::size_t end) {
  static_assert(kShortestRunAtARowsEnd == 4 && kShortestRunBetweenChanges >= 4);
  std::size_t word = at / 64;
  if (at >= end) return end;
  const auto four = [&bits](std::size_t w) {
    // Bit i of each: the bits from i to i + 3.
    const std::uint64_t b = bits[w], after = bits[w + 1];
    return b & (b >> 1 | after << 63) & (b >> 2 | after << 62) & (b >> 3 | after << 61);
  };
  std::uint64_t w = four(word) & (~std::uint64_t{0} << (at % 64));
  while (w == 0) {
    if (++word * 64 >= end) return end;
    w = four(word);
  }
  return std::min(end, word * 64 + static_cast<std::size_t>(std::countr_zero(w)));
}

}  // namespace

unsigned ImageEncoder::boxPixels(const ImageCut& cut, std::vector<std::uint8_t>& pixels,
                                 std::vector<std::uint8_t>& stayed) {
  const std::size_t count = static_cast<std::size_t>(cut.width) * cut.height;
  if (!cut.fromPlanes) {
    pixels.assign(cut.pixels.begin(), cut.pixels.begin() + static_cast<std::ptrdiff_t>(count));
    return kEveryAttribute;
  }
  pixels.resize(count);
  if (!cut.allNew) stayed.resize(count);
  // Eight pixels at a time, as the planes hold them, into a row of whole bytes; then the box's
  // part of the row.
  std::uint8_t row[8 * platform::Vga::kBytesPerPlaneRow];
  std::uint8_t stayedRow[8 * platform::Vga::kBytesPerPlaneRow];
  const std::size_t planeSize = static_cast<std::size_t>(cut.stride) * cut.height;
  const std::size_t skip = static_cast<std::size_t>(cut.left - cut.firstByte * 8);
  const std::size_t width = static_cast<std::size_t>(cut.width);
  using platform::kPlaneByteSpread;
  for (int r = 0; r < cut.height; ++r) {
    const std::size_t rowStart = static_cast<std::size_t>(r) * cut.stride;
    for (int column = 0; column < cut.byteColumns; ++column) {
      const std::size_t at = rowStart + column;
      const std::uint64_t eight = kPlaneByteSpread[cut.planes[at]] |
                                  kPlaneByteSpread[cut.planes[planeSize + at]] << 1 |
                                  kPlaneByteSpread[cut.planes[2 * planeSize + at]] << 2 |
                                  kPlaneByteSpread[cut.planes[3 * planeSize + at]] << 3;
      std::memcpy(&row[8 * column], &eight, 8);
      if (!cut.allNew) {
        const std::uint64_t still = kPlaneByteSpread[static_cast<std::uint8_t>(~cut.changed[at])];
        std::memcpy(&stayedRow[8 * column], &still, 8);
      }
    }
    std::memcpy(&pixels[r * width], &row[skip], width);
    if (!cut.allNew) std::memcpy(&stayed[r * width], &stayedRow[skip], width);
  }
  return cut.allNew ? kEveryAttribute : changedAttributes(cut);
}

bool ImageEncoder::markStayedRuns(std::span<std::uint8_t> pixels,
                                  std::span<const std::uint64_t> stayed, std::size_t width,
                                  std::uint8_t transparent,
                                  std::vector<GifLzwCompressor::Stretch>& stretches) {
  std::uint8_t* const p = pixels.data();
  const std::size_t n = pixels.size();
  bool marked = false;
  stretches.clear();
  std::size_t rowStart = 0;  // of the row the run starts in
  // Shorter runs are passed over: none is marked.
  for (std::size_t i = nextFourSet(stayed, 0, n); i < n;) {
    const std::size_t end = nextBit(stayed, i, n, false);
    {
      while (i >= rowStart + width) rowStart += width;
      const bool atARowsEnd = i == rowStart || end >= rowStart + width;
      if (end - i >= (atARowsEnd ? kShortestRunAtARowsEnd : kShortestRunBetweenChanges)) {
        const std::uint8_t colour = p[i];
        const bool besideItsColour = (i > 0 && p[i - 1] == colour) || (end < n && p[end] == colour);
        if (!besideItsColour || skipWhile(p, i, end, colour) != end) {
          std::memset(p + i, transparent, end - i);
          marked = true;
          if (end - i >= kShortestStretch) {
            stretches.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end)});
          }
        }
      }
    }
    i = nextFourSet(stayed, end, n);
  }
  return marked;
}

void ImageEncoder::encodeTogether(std::span<const ImageCut* const> cuts,
                                  std::span<EncodedImage* const> images) {
  GifLzwCompressor::Image compressed[kTogether];
  std::size_t toCompress = 0;
  const std::size_t count = std::min(cuts.size(), kTogether);
  for (std::size_t i = 0; i < count; ++i) {
    const ImageCut& cut = *cuts[i];
    EncodedImage& image = *images[i];
    if (!cut.forGif) {
      image.left = cut.left;
      image.top = cut.top;
      image.width = cut.width;
      image.height = cut.height;
      image.frames = cut.frames;
      boxPixels(cut, image.pixels, stayed_);
      continue;
    }
    image.left = cut.left;
    image.top = cut.top;
    image.width = cut.width;
    image.height = cut.height;
    image.frames = cut.frames;
    image.transparent = -1;
    image.codeSize = 4;
    std::vector<std::uint8_t>& pixels = pixels_[i];
    const unsigned used = boxPixels(cut, pixels, stayed_);
    if (cut.fromPlanes && !cut.allNew) {
      packBits(std::span(stayed_.data(), pixels.size()), stayedBits_);
      const bool allUsed = used == kEveryAttribute;
      const auto transparent =
          allUsed ? kPastTheColours : static_cast<std::uint8_t>(std::countr_one(used));
      if (markStayedRuns(pixels, stayedBits_, static_cast<std::size_t>(cut.width), transparent,
                         stretches_[i])) {
        image.transparent = transparent;
        image.codeSize = allUsed ? 5 : 4;
      }
    }
    GifLzwCompressor::Image& c = compressed[toCompress++];
    c.pixels = pixels;
    c.minimumCodeSize = image.codeSize;
    c.codes = &image.codes;
    if (image.transparent >= 0) {
      c.stretches = stretches_[i];
      c.repeated = static_cast<std::uint8_t>(image.transparent);
    }
  }
  compressor_.compress(std::span(compressed, toCompress));
}

}  // namespace host
