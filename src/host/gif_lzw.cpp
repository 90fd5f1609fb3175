#include "host/gif_lzw.h"

#include <cstring>

namespace host {
namespace {

constexpr unsigned kColours = 1u << GifLzwCompressor::kMinimumCodeSize;
constexpr unsigned kClearCode = kColours;
constexpr unsigned kEndCode = kColours + 1;
constexpr unsigned kFirstFreeCode = kColours + 2;
constexpr unsigned kCodeLimit = 4096;  // codes are at most 12 bits wide
constexpr unsigned kWidestCode = 12;

// Codes packed into bytes from the least significant bit on, as GIF has them.
class CodeWriter {
 public:
  explicit CodeWriter(std::uint8_t* out) : out_(out) {}

  void put(unsigned code, unsigned width) {
    bits_ |= std::uint64_t{code} << count_;
    count_ += width;
    if (count_ >= 32) {
      const auto word = static_cast<std::uint32_t>(bits_);
      for (int i = 0; i < 4; ++i) *out_++ = static_cast<std::uint8_t>(word >> (8 * i));
      bits_ >>= 32;
      count_ -= 32;
    }
  }

  // The last bits, the last byte filled up with zeros. Gives the end of what was written.
  std::uint8_t* finish() {
    for (; count_ > 0; count_ = count_ > 8 ? count_ - 8 : 0) {
      *out_++ = static_cast<std::uint8_t>(bits_);
      bits_ >>= 8;
    }
    return out_;
  }

 private:
  std::uint8_t* out_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};

}  // namespace

GifLzwCompressor::GifLzwCompressor() : next_(kCodeLimit * kColours, 0), parents_(kCodeLimit) {}

void GifLzwCompressor::forgetEntries() {
  for (std::size_t i = 0; i < parentCount_; ++i) {
    std::memset(&next_[std::size_t{parents_[i]} * kColours], 0, kColours * sizeof next_[0]);
  }
  parentCount_ = 0;
}

void GifLzwCompressor::compress(std::span<const std::uint8_t> pixels,
                                std::vector<std::uint8_t>& out) {
  // At most one code a pixel, none wider than 12 bits, and a clear code for each 4,078 of them.
  // The room is kept from image to image: making it afresh would clear it each time.
  if (codes_.size() < pixels.size() * 2 + 16) codes_.resize(pixels.size() * 2 + 16);
  CodeWriter writer(codes_.data());
  // Everything the loop changes is held here, where the compiler can keep it in registers.
  std::uint16_t* const next = next_.data();
  std::uint16_t* const parents = parents_.data();
  std::size_t parentCount = 0;
  unsigned width = kMinimumCodeSize + 1;
  unsigned free = kFirstFreeCode;
  // The width grows once the free code no longer fits it, as the decoder's does: it lags one
  // code behind the encoder and so widens right after the code at which the encoder's
  // dictionary outgrew the width. At 12 bits it stays.
  unsigned largestForWidth = (1u << width) - 1;
  const auto put = [&](unsigned code) {
    writer.put(code, width);
    if (free > largestForWidth) {
      ++width;
      largestForWidth = width < kWidestCode ? (1u << width) - 1 : kCodeLimit;
    }
  };
  put(kClearCode);
  const std::uint8_t* pixel = pixels.data();
  const std::uint8_t* const end = pixel + pixels.size();
  unsigned code = *pixel++;
  for (; pixel != end; ++pixel) {
    const unsigned key = code * kColours + *pixel;
    if (const unsigned longer = next[key]; longer != 0) {
      code = longer;
      continue;
    }
    put(code);
    if (free < kCodeLimit) {
      next[key] = static_cast<std::uint16_t>(free++);
      parents[parentCount++] = static_cast<std::uint16_t>(code);
    } else {
      // The dictionary is full: start it afresh, the clear code still in the widest codes.
      writer.put(kClearCode, width);
      parentCount_ = parentCount;
      forgetEntries();
      parentCount = 0;
      width = kMinimumCodeSize + 1;
      largestForWidth = (1u << width) - 1;
      free = kFirstFreeCode;
    }
    code = *pixel;
  }
  put(code);
  put(kEndCode);
  out.assign(codes_.data(), writer.finish());
  parentCount_ = parentCount;
  forgetEntries();
}

}  // namespace host
