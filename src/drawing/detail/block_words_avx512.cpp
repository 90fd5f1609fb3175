#include "drawing/detail/block_words_avx512.h"

#include <array>
#include <cstddef>
#include <cstdlib>

#include "drawing/detail/block_merge.h"
#include "platform/pc.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define SMEAR_AVX512 gnu::target("avx512f,avx512bw,avx512vbmi")

namespace drawing::blockWordsAvx512 {
namespace {

namespace words = planeWords;
using platform::Vga;
constexpr int kRowBytes = Vga::kBytesPerPlaneRow;

// Two rows' screen words, planes 0 to 3 of the first row, then of the second, as 64-bit lanes.
using Lanes = std::uint64_t __attribute__((vector_size(64)));
using ByteOrder = std::array<std::uint8_t, 64>;

// A plane word is worked on big-endian, so that its pixels move by one 64-bit shift whatever
// their byte.
constexpr ByteOrder kByteSwap = [] {
  ByteOrder order{};
  for (int i = 0; i < 64; ++i) order[i] = static_cast<std::uint8_t>((i & ~7) + 7 - (i & 7));
  return order;
}();

// For image rows of 1 to 8 bytes: the eight plane rows of two image rows, one after the other,
// from the big-endian lanes (the first pixel in bit 63), and back into them.
constexpr std::array<ByteOrder, 9> kToImage = [] {
  std::array<ByteOrder, 9> orders{};
  for (int rowBytes = 1; rowBytes <= 8; ++rowBytes) {
    for (int i = 0; i < 8 * rowBytes; ++i) {
      orders[rowBytes][i] = static_cast<std::uint8_t>(8 * (i / rowBytes) + 7 - i % rowBytes);
    }
  }
  return orders;
}();

constexpr std::array<ByteOrder, 9> kFromImage = [] {
  std::array<ByteOrder, 9> orders{};
  for (int rowBytes = 1; rowBytes <= 8; ++rowBytes) {
    for (int lane = 0; lane < 8; ++lane) {
      for (int i = 0; i < rowBytes; ++i) {
        orders[rowBytes][8 * lane + 7 - i] = static_cast<std::uint8_t>(lane * rowBytes + i);
      }
    }
  }
  return orders;
}();

// The lanes' bytes that the image fills, the others being 0.
constexpr std::array<std::uint64_t, 9> kFromImageBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (int rowBytes = 1; rowBytes <= 8; ++rowBytes) {
    for (int lane = 0; lane < 8; ++lane) {
      for (int i = 0; i < rowBytes; ++i) masks[rowBytes] |= std::uint64_t{1} << (8 * lane + 7 - i);
    }
  }
  return masks;
}();

// The first `count` bytes of 64 (count 0 to 64).
constexpr __mmask64 firstBytes(int count) {
  return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

[[SMEAR_AVX512, gnu::always_inline]] inline __m512i order(const ByteOrder& bytes) {
  return _mm512_loadu_si512(bytes.data());
}

// The screen words of the rows at `offset`: two rows, or one with the other lanes 0. Eight
// loads put together cost less here than one gather.
[[SMEAR_AVX512, gnu::always_inline]] inline Lanes loadScreen(int offset, int rows) {
  const auto& planes = platform::pc.vga.planes;
  const auto word = [&](int k, int r) { return words::loadBytes(planes[k].data() + offset + r); };
  if (rows == 1) return Lanes{word(0, 0), word(1, 0), word(2, 0), word(3, 0), 0, 0, 0, 0};
  return Lanes{word(0, 0),         word(1, 0),         word(2, 0),         word(3, 0),
               word(0, kRowBytes), word(1, kRowBytes), word(2, kRowBytes), word(3, kRowBytes)};
}

[[SMEAR_AVX512, gnu::always_inline]] inline void storeScreen(int offset, Lanes lanes, int rows) {
  auto& planes = platform::pc.vga.planes;
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < 4; ++k) {
      words::storeBytes(planes[k].data() + offset + r * kRowBytes, lanes[4 * r + k]);
    }
  }
}

// The bytes of `lanes` in the order `bytes` gives; those not `kept` 0. (The form with a source
// of zeros spares the compiler a register it takes for uninitialized.)
[[SMEAR_AVX512, gnu::always_inline]] inline Lanes permuted(__m512i bytes, Lanes lanes,
                                                           __mmask64 kept = ~__mmask64{0}) {
  return reinterpret_cast<Lanes>(_mm512_mask_permutexvar_epi8(_mm512_setzero_si512(), kept, bytes,
                                                              reinterpret_cast<__m512i>(lanes)));
}

// What a row code's pass over the block keeps for every pair of rows.
struct DrawShape {
  __m512i fromImage, byteSwap;
  __mmask64 imageBytes;
  int shift;
  std::uint64_t pixels, mask;
};

// The image rows from `in` on (the bytes of `read`) drawn over the `rows` screen rows (two or
// one) at `offset`.
template <PutAction kAction>
[[SMEAR_AVX512, gnu::always_inline]] inline void drawTwoRows(const DrawShape& shape,
                                                             const std::uint8_t* in, int offset,
                                                             __mmask64 read, int rows) {
  const __m512i image = _mm512_maskz_loadu_epi8(read, in);
  const Lanes bigEndian =
      permuted(shape.fromImage, reinterpret_cast<Lanes>(image), shape.imageBytes);
  const Lanes bits = permuted(shape.byteSwap, (bigEndian >> shape.shift) & shape.pixels);
  Lanes screen = loadScreen(offset, rows);
  mergeWithin<kAction>(screen, bits, shape.mask);
  storeScreen(offset, screen, rows);
}

template <PutAction kAction>
[[SMEAR_AVX512]] void drawRows(int x, const std::uint8_t* in, int y, int width, int height) {
  const words::WordPlace place = words::wordPlace(x, width);
  const int rowBytes = (width + 7) / 8;
  const std::uint64_t pixels = words::pixelMask(place.shift, width);
  const DrawShape shape{
      order(kFromImage[rowBytes]), order(kByteSwap), kFromImageBytes[rowBytes], place.shift, pixels,
      words::inByteOrder(pixels)};
  int offset = y * kRowBytes + place.byte;
  const __mmask64 pairBytes = firstBytes(8 * rowBytes);
  for (int j = 0; j + 2 <= height; j += 2, offset += 2 * kRowBytes, in += 8 * rowBytes) {
    drawTwoRows<kAction>(shape, in, offset, pairBytes, 2);
  }
  if (height % 2 != 0) drawTwoRows<kAction>(shape, in, offset, firstBytes(4 * rowBytes), 1);
}

// The `rows` screen rows (two or one) at `offset` into the image rows from `out` on (the bytes
// of `written`).
[[SMEAR_AVX512, gnu::always_inline]] inline void captureTwoRows(__m512i byteSwap, __m512i toImage,
                                                                int shift, std::uint64_t pixels,
                                                                std::uint8_t* out, int offset,
                                                                int rows, __mmask64 written) {
  const Lanes bigEndian = permuted(byteSwap, loadScreen(offset, rows));
  const Lanes image = permuted(toImage, (bigEndian << shift) & pixels);
  _mm512_mask_storeu_epi8(out, written, reinterpret_cast<__m512i>(image));
}

}  // namespace

bool available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

[[SMEAR_AVX512]] void capture(words::WordPlace place, std::uint8_t* out, int top, int width,
                              int height) {
  const int rowBytes = (width + 7) / 8;
  const __m512i byteSwap = order(kByteSwap);
  const __m512i toImage = order(kToImage[rowBytes]);
  const std::uint64_t pixels = words::pixelMask(0, width);
  int offset = top * kRowBytes + place.byte;
  const __mmask64 pairBytes = firstBytes(8 * rowBytes);
  for (int j = 0; j + 2 <= height; j += 2, offset += 2 * kRowBytes, out += 8 * rowBytes) {
    captureTwoRows(byteSwap, toImage, place.shift, pixels, out, offset, 2, pairBytes);
  }
  if (height % 2 != 0) {
    captureTwoRows(byteSwap, toImage, place.shift, pixels, out, offset, 1,
                   firstBytes(4 * rowBytes));
  }
}

void draw(PutAction action, int x, const std::uint8_t* in, int y, int width, int height) {
  switch (action) {
    case PutAction::Or:
      return drawRows<PutAction::Or>(x, in, y, width, height);
    case PutAction::And:
      return drawRows<PutAction::And>(x, in, y, width, height);
    case PutAction::CopyInverted:
      return drawRows<PutAction::CopyInverted>(x, in, y, width, height);
    case PutAction::Copy:
      return drawRows<PutAction::Copy>(x, in, y, width, height);
    case PutAction::Xor:
      return drawRows<PutAction::Xor>(x, in, y, width, height);
  }
}

}  // namespace drawing::blockWordsAvx512

#else  // no AVX-512 on other processors

namespace drawing::blockWordsAvx512 {

bool available() {
  return false;
}

void capture(planeWords::WordPlace, std::uint8_t*, int, int, int) {
  std::abort();
}

void draw(PutAction, int, const std::uint8_t*, int, int, int) {
  std::abort();
}

}  // namespace drawing::blockWordsAvx512

#endif
