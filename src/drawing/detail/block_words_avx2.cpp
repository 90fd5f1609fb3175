#include "drawing/detail/block_words_avx2.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "drawing/detail/block_merge.h"
#include "platform/pc.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace drawing::blockWordsAvx2 {
namespace {

namespace words = planeWords;
constexpr int kRowBytes = platform::Vga::kBytesPerPlaneRow;

// A row's four screen words, plane 0 first, as 64-bit lanes.
using Lanes = std::uint64_t __attribute__((vector_size(32)));

// Byte orders for the in-lane byte shuffle, the same in both 128-bit halves (each half holds
// two planes). A plane word is worked on big-endian, so that its pixels move by one 64-bit
// shift whatever their byte; an index of 0x80 gives a zero byte.
using LaneOrder = std::array<std::uint8_t, 16>;

constexpr LaneOrder kByteSwap = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};

// For image rows of 1 to 8 bytes: two plane rows of the image (the second `rowBytes` after the
// first) into two big-endian words, the first pixel in bit 63, the bytes past the row zero.
constexpr std::array<LaneOrder, 9> kFromImage = [] {
  std::array<LaneOrder, 9> orders{};
  for (int rowBytes = 1; rowBytes <= 8; ++rowBytes) {
    for (int word = 0; word < 2; ++word) {
      for (int i = 0; i < 8; ++i) {  // the image byte that becomes the word's byte 7 - i
        const bool inRow = i < rowBytes;
        orders[rowBytes][8 * word + 7 - i] =
            static_cast<std::uint8_t>(inRow ? word * rowBytes + i : 0x80);
      }
    }
  }
  return orders;
}();

// And back: two big-endian words into two plane rows of the image, one after the other.
constexpr std::array<LaneOrder, 9> kToImage = [] {
  std::array<LaneOrder, 9> orders{};
  for (int rowBytes = 1; rowBytes <= 8; ++rowBytes) {
    orders[rowBytes].fill(0x80);
    for (int word = 0; word < 2; ++word) {
      for (int i = 0; i < rowBytes; ++i) {
        orders[rowBytes][word * rowBytes + i] = static_cast<std::uint8_t>(8 * word + 7 - i);
      }
    }
  }
  return orders;
}();

// The same, each half ending where its 16 bytes end: the bytes before the row's two plane rows
// in a half are then the ones that take the stray bytes, for rows stored from the last one up.
constexpr std::array<LaneOrder, 9> kToImageAtTheEnd = [] {
  std::array<LaneOrder, 9> orders{};
  for (int rowBytes = 1; rowBytes <= 8; ++rowBytes) {
    const int lead = 16 - 2 * rowBytes;
    for (int i = 0; i < 16; ++i) {
      orders[rowBytes][i] = i < lead ? std::uint8_t{0x80} : kToImage[rowBytes][i - lead];
    }
  }
  return orders;
}();

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i bothHalves(const LaneOrder& order) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&order)));
}

[[gnu::target("avx2"), gnu::always_inline]] inline Lanes shuffled(Lanes lanes, __m256i order) {
  return reinterpret_cast<Lanes>(_mm256_shuffle_epi8(reinterpret_cast<__m256i>(lanes), order));
}

[[gnu::target("avx2"), gnu::always_inline]] inline Lanes loadScreen(int offset) {
  const auto& planes = platform::pc.vga.planes;
  return Lanes{
      words::loadBytes(planes[0].data() + offset), words::loadBytes(planes[1].data() + offset),
      words::loadBytes(planes[2].data() + offset), words::loadBytes(planes[3].data() + offset)};
}

[[gnu::target("avx2"), gnu::always_inline]] inline void storeScreen(int offset, Lanes lanes) {
  auto& planes = platform::pc.vga.planes;
  for (int k = 0; k < 4; ++k) words::storeBytes(planes[k].data() + offset, lanes[k]);
}

// How many rows from the first have every byte that a row's two 16-byte halves reach before
// `room` runs out: those are read or written whole, the rest only by the row's own bytes. Known
// before the rows, so that no row tests it.
int wholeRows(std::ptrdiff_t room, int rowBytes, int height) {
  const std::ptrdiff_t halvesEnd = 2 * rowBytes + 16;
  if (room < halvesEnd) return 0;
  return static_cast<int>(
      std::min<std::ptrdiff_t>(height, (room - halvesEnd) / (4 * rowBytes) + 1));
}

// The row's four screen words combined with the image's row, whose halves are `low` and `high`.
template <PutAction kAction>
[[gnu::target("avx2"), gnu::always_inline]] inline void drawRow(__m128i low, __m128i high,
                                                                __m256i fromImage, __m256i byteSwap,
                                                                int shift, std::uint64_t pixels,
                                                                std::uint64_t mask, int offset) {
  const Lanes image =
      reinterpret_cast<Lanes>(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1));
  const Lanes bigEndian = (shuffled(image, fromImage) >> shift) & pixels;
  Lanes screen = loadScreen(offset);
  mergeWithin<kAction>(screen, shuffled(bigEndian, byteSwap), mask);
  storeScreen(offset, screen);
}

// A row of the image is read as two 16-byte halves, planes 0 and 1 from its start and planes
// 2 and 3 from its middle; near the end of the array only the row's own bytes are read.
template <PutAction kAction>
[[gnu::target("avx2")]] void drawRows(int x, const std::uint8_t* in, const std::uint8_t* end, int y,
                                      int width, int height) {
  const words::WordPlace place = words::wordPlace(x, width);
  const int rowBytes = (width + 7) / 8;
  const __m256i fromImage = bothHalves(kFromImage[rowBytes]);
  const __m256i byteSwap = bothHalves(kByteSwap);
  const std::uint64_t pixels = words::pixelMask(place.shift, width);
  const std::uint64_t mask = words::inByteOrder(pixels);
  int offset = y * kRowBytes + place.byte;
  const int whole = wholeRows(end - in, rowBytes, height);
  int j = 0;
  for (; j < whole; ++j, offset += kRowBytes, in += 4 * rowBytes) {
    drawRow<kAction>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * rowBytes)),
                     fromImage, byteSwap, place.shift, pixels, mask, offset);
  }
  for (; j < height; ++j, offset += kRowBytes, in += 4 * rowBytes) {
    std::uint8_t row[32] = {};
    std::memcpy(row, in,
                static_cast<std::size_t>(std::min<std::ptrdiff_t>(4 * rowBytes, end - in)));
    drawRow<kAction>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * rowBytes)),
                     fromImage, byteSwap, place.shift, pixels, mask, offset);
  }
}

}  // namespace

bool available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// The row of the image from the row's four screen words, its halves planes 0 and 1, and 2 and 3.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i imageRow(int offset, __m256i byteSwap,
                                                                    __m256i toImage, int shift,
                                                                    std::uint64_t pixels) {
  const Lanes bigEndian = (shuffled(loadScreen(offset), byteSwap) << shift) & pixels;
  return reinterpret_cast<__m256i>(shuffled(bigEndian, toImage));
}

// A row of the image is stored as two 16-byte halves, planes 0 and 1 at its start and planes 2
// and 3 at its middle; the bytes they store past the row are stored again by the next row.
[[gnu::target("avx2")]] void capture(words::WordPlace place, std::uint8_t* out,
                                     const std::uint8_t* end, int top, int width, int height) {
  const int rowBytes = (width + 7) / 8;
  const __m256i byteSwap = bothHalves(kByteSwap);
  const __m256i toImage = bothHalves(kToImage[rowBytes]);
  const std::uint64_t pixels = words::pixelMask(0, width);
  int offset = top * kRowBytes + place.byte;
  const int whole = wholeRows(end - out, rowBytes, height);
  for (int j = 0; j < height; ++j, offset += kRowBytes, out += 4 * rowBytes) {
    const __m256i image = imageRow(offset, byteSwap, toImage, place.shift, pixels);
    const __m128i low = _mm256_castsi256_si128(image);
    const __m128i high = _mm256_extracti128_si256(image, 1);
    if (j < whole) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * rowBytes), high);
    } else {
      std::uint8_t row[32];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * rowBytes), high);
      std::memcpy(out, row,
                  static_cast<std::size_t>(std::min<std::ptrdiff_t>(4 * rowBytes, end - out)));
    }
  }
}

namespace {

// Each row is captured and then drawn before the next. Taken from the top down where the target
// lies no lower than the source, and from the bottom up where it lies lower, no row is read
// after the draw has changed it. From the top down, each half of a row's image stores stray
// bytes after it, which what comes next stores again, and the last row's stray bytes are put
// back; from the bottom up each half ends where its 16 bytes end, and its stray bytes fall
// before it, on bytes stored later (the header, for the first row).
template <PutAction kAction, bool kFromTheBottom>
[[gnu::target("avx2")]] void moveRows(words::WordPlace source, int top, int x, int y,
                                      std::uint8_t* out, int width, int height) {
  const words::WordPlace target = words::wordPlace(x, width);
  const int rowBytes = (width + 7) / 8;
  const int halfBytes = 2 * rowBytes;
  const __m256i byteSwap = bothHalves(kByteSwap);
  const __m256i toImage =
      bothHalves(kFromTheBottom ? kToImageAtTheEnd[rowBytes] : kToImage[rowBytes]);
  const std::uint64_t pixels = words::pixelMask(0, width);
  const std::uint64_t mask = words::inByteOrder(words::pixelMask(target.shift, width));
  std::uint8_t* const end = out + 2 * halfBytes * height;
  std::uint32_t after;
  std::memcpy(&after, end, sizeof after);
  const int first = kFromTheBottom ? height - 1 : 0;
  const int step = kFromTheBottom ? -1 : 1;
  int from = (top + first) * kRowBytes + source.byte;
  int to = (y + first) * kRowBytes + target.byte;
  std::uint8_t* at = out + 2 * halfBytes * first;
  for (int j = 0; j < height;
       ++j, from += step * kRowBytes, to += step * kRowBytes, at += step * 2 * halfBytes) {
    const Lanes bigEndian = (shuffled(loadScreen(from), byteSwap) << source.shift) & pixels;
    const __m256i image = reinterpret_cast<__m256i>(shuffled(bigEndian, toImage));
    if constexpr (kFromTheBottom) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 2 * halfBytes - 16),
                       _mm256_extracti128_si256(image, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + halfBytes - 16),
                       _mm256_castsi256_si128(image));
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(image));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + halfBytes),
                       _mm256_extracti128_si256(image, 1));
    }
    Lanes screen = loadScreen(to);
    mergeWithin<kAction>(screen, shuffled(bigEndian >> target.shift, byteSwap), mask);
    storeScreen(to, screen);
  }
  if constexpr (!kFromTheBottom) std::memcpy(end, &after, sizeof after);
}

template <PutAction kAction>
void moveWith(words::WordPlace source, int top, int x, int y, std::uint8_t* out, int width,
              int height) {
  if (y > top) return moveRows<kAction, true>(source, top, x, y, out, width, height);
  moveRows<kAction, false>(source, top, x, y, out, width, height);
}

}  // namespace

void move(PutAction action, words::WordPlace source, int top, int x, int y, std::uint8_t* out,
          int width, int height) {
  switch (action) {
    case PutAction::Or:
      return moveWith<PutAction::Or>(source, top, x, y, out, width, height);
    case PutAction::And:
      return moveWith<PutAction::And>(source, top, x, y, out, width, height);
    case PutAction::CopyInverted:
      return moveWith<PutAction::CopyInverted>(source, top, x, y, out, width, height);
    case PutAction::Copy:
      return moveWith<PutAction::Copy>(source, top, x, y, out, width, height);
    case PutAction::Xor:
      return moveWith<PutAction::Xor>(source, top, x, y, out, width, height);
  }
}

void draw(PutAction action, int x, const std::uint8_t* in, const std::uint8_t* end, int y,
          int width, int height) {
  switch (action) {
    case PutAction::Or:
      return drawRows<PutAction::Or>(x, in, end, y, width, height);
    case PutAction::And:
      return drawRows<PutAction::And>(x, in, end, y, width, height);
    case PutAction::CopyInverted:
      return drawRows<PutAction::CopyInverted>(x, in, end, y, width, height);
    case PutAction::Copy:
      return drawRows<PutAction::Copy>(x, in, end, y, width, height);
    case PutAction::Xor:
      return drawRows<PutAction::Xor>(x, in, end, y, width, height);
  }
}

}  // namespace drawing::blockWordsAvx2

#else  // no AVX2 on other processors

#include <cstdlib>

namespace drawing::blockWordsAvx2 {

bool available() {
  return false;
}

void capture(planeWords::WordPlace, std::uint8_t*, const std::uint8_t*, int, int, int) {
  std::abort();
}

void draw(PutAction, int, const std::uint8_t*, const std::uint8_t*, int, int, int) {
  std::abort();
}

void move(PutAction, planeWords::WordPlace, int, int, int, std::uint8_t*, int, int) {
  std::abort();
}

}  // namespace drawing::blockWordsAvx2

#endif
