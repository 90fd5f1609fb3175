#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

// Plane bytes taken 64 pixels at a time. The leftmost pixel of a plane byte is its bit 7, so
// eight bytes read big-endian give a word whose bit 63 is the leftmost of its 64 pixels; a
// pixel's "bit position" below counts from there (0 = bit 63).
//
// The drawing code is written for a little-endian processor, as every PC is: the byte-wise
// shifts below rely on it, and a load big-endian is a load and a byte swap.
namespace drawing::planeWords {

static_assert(std::endian::native == std::endian::little);

inline std::uint64_t load(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return __builtin_bswap64(word);
}

inline void store(std::uint8_t* bytes, std::uint64_t word) {
  word = __builtin_bswap64(word);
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

// Plane bytes taken eight at a time in memory order instead: byte i of the bytes is bits 8i to
// 8i + 7 of the word. No byte swap is needed, but pixels move between bytes only through the
// byte-wise shifts below, which rely on that order.

inline std::uint64_t loadBytes(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline void storeBytes(std::uint8_t* bytes, std::uint64_t word) {
  std::memcpy(bytes, &word, sizeof word);
}

// Up to eight bytes, only those before `end`; the others read as 0 or are left alone.
inline std::uint64_t loadBytesBefore(const std::uint8_t* bytes, const std::uint8_t* end) {
  if (end - bytes >= 8) return loadBytes(bytes);
  std::uint64_t word = 0;
  for (int i = 0; bytes + i < end; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
  return word;
}

inline void storeBytesBefore(std::uint8_t* bytes, std::uint64_t word, const std::uint8_t* end) {
  if (end - bytes >= 8) return storeBytes(bytes, word);
  for (int i = 0; bytes + i < end; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// Where a word that holds `count` pixels of a row from pixel `left` on is best taken: at a byte
// that is a multiple of 8, or else of 4, when the pixels fit such a word, since a word that
// straddles two cache lines costs more (a row of 80 bytes keeps that alignment in every row);
// otherwise at the first pixel's own byte. `shift` is the first pixel's bit position.
struct WordPlace {
  int byte, shift;
};

inline WordPlace wordPlace(int left, int count) {
  // Chosen without branches: which one it is changes from one call to the next, as the program's
  // blocks and discs move, and could not be foreseen.
  const int shift64 = left & 63, shift32 = left & 31, shift8 = left & 7;
  const auto all = [](bool b) { return -static_cast<int>(b); };  // every bit set for true
  int shift = shift8 ^ ((shift8 ^ shift32) & all(shift32 + count <= 64));
  shift ^= (shift ^ shift64) & all(shift64 + count <= 64);
  return {(left - shift) >> 3, shift};
}

// A mask of pixels (bit 63 the leftmost) as a word in memory order.
inline std::uint64_t inByteOrder(std::uint64_t pixels) {
  return __builtin_bswap64(pixels);
}

constexpr std::uint64_t everyByte(unsigned byte) {
  return std::uint64_t{byte & 0xFFu} * 0x0101010101010101u;
}

// The same row of two planes side by side, so that both take each operation at once.
using PlanePair = std::uint64_t __attribute__((vector_size(16)));

inline PlanePair loadPair(const std::uint8_t* first, const std::uint8_t* second) {
  return PlanePair{loadBytes(first), loadBytes(second)};
}

// The first plane's word is stored first: where the two overlap, the second one's bytes stay.
inline void storePair(std::uint8_t* first, std::uint8_t* second, PlanePair words) {
  storeBytes(first, words[0]);
  storeBytes(second, words[1]);
}

// A plane row of an image (its first pixel in bit 7 of byte 0) taken from a screen word whose
// pixel `first` (0 to 63) is the image's first pixel, and put back into one. Both work byte by
// byte in memory order: whole bytes move first, then each byte keeps some of its bits and
// passes the others on to its neighbour. Only the bits of `keep` are kept.
class FromScreenWord {
 public:
  FromScreenWord(int first, std::uint64_t keep)
      : bytes_(8 * (first >> 3)),
        shift_(first & 7),
        own_(everyByte(0xFFu << shift_) & keep),
        carried_(everyByte(0xFFu >> (8 - shift_)) & keep) {}

  PlanePair operator()(PlanePair screen) const {
    const PlanePair from = screen >> bytes_;  // the first pixel's byte becomes byte 0
    // A byte's own low bits move up; the next byte's high bits come down into the room left.
    return ((from << shift_) & own_) | ((from >> (16 - shift_)) & carried_);
  }

 private:
  int bytes_, shift_;
  std::uint64_t own_, carried_;
};

class ToScreenWord {
 public:
  ToScreenWord(int first, std::uint64_t keep)
      : bytes_(8 * (first >> 3)),
        shift_(first & 7),
        own_(everyByte(0xFFu >> shift_) & keep),
        carried_(everyByte(0xFFu << (8 - shift_)) & keep) {}

  PlanePair operator()(PlanePair image) const {
    const PlanePair to = image << bytes_;  // byte 0 becomes the first pixel's byte
    // A byte's own high bits move down; the previous byte's low bits come up into the room left.
    return ((to >> shift_) & own_) | ((to << (16 - shift_)) & carried_);
  }

 private:
  int bytes_, shift_;
  std::uint64_t own_, carried_;
};

}  // namespace drawing::planeWords
