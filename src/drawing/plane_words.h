#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

// Plane bytes taken 64 pixels at a time. The leftmost pixel of a plane byte is its bit 7, so
// eight bytes read big-endian give a word whose bit 63 is the leftmost of its 64 pixels; a
// pixel's "bit position" below counts from there (0 = bit 63).
namespace drawing::planeWords {

inline std::uint64_t load(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

inline void store(std::uint8_t* bytes, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, sizeof word);
}

// The first `count` bytes (0 to 8) into the top of a word, the rest 0: for the ends of rows,
// where a whole word would reach past what may be read.
inline std::uint64_t loadPartial(const std::uint8_t* bytes, int count) {
  std::uint64_t word = 0;
  for (int i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (56 - 8 * i);
  return word;
}

inline void storePartial(std::uint8_t* bytes, std::uint64_t word, int count) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
}

// `count` pixels from bit position `first` on; first + count <= 64.
inline std::uint64_t pixelMask(int first, int count) {
  if (count <= 0) return 0;
  const std::uint64_t fromFirst = ~std::uint64_t{0} >> first;
  const int end = first + count;
  return end >= 64 ? fromFirst : fromFirst & ~(~std::uint64_t{0} >> end);
}

// A colour bit spread over a whole word.
inline std::uint64_t spread(unsigned bit) {
  return bit ? ~std::uint64_t{0} : 0;
}

}  // namespace drawing::planeWords
