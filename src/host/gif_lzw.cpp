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
  out.resize(pixels.size() * 2 + 16);
  CodeWriter writer(out.data());
  unsigned width = GifLzwCompressor::kMinimumCodeSize + 1;
  unsigned free = kFirstFreeCode;
  // The width grows once the free code no longer fits it, as the decoder's does: it lags one
  // code behind the encoder and so widens right after the code at which the encoder's
  // dictionary outgrew the width.
  const auto put = [&](unsigned code) {
    writer.put(code, width);
    if (free > (1u << width) - 1 && width < kWidestCode) ++width;
  };
  put(kClearCode);
  std::uint16_t* const next = next_.data();
  unsigned code = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const unsigned pixel = pixels[i];
    const unsigned key = code * kColours + pixel;
    if (const unsigned longer = next[key]; longer != 0) {
      code = longer;
      continue;
    }
    put(code);
    if (free < kCodeLimit) {
      next[key] = static_cast<std::uint16_t>(free++);
      parents_[parentCount_++] = static_cast<std::uint16_t>(code);
    } else {
      // The dictionary is full: start it afresh, the clear code still in the widest codes.
      writer.put(kClearCode, width);
      forgetEntries();
      width = GifLzwCompressor::kMinimumCodeSize + 1;
      free = kFirstFreeCode;
    }
    code = pixel;
  }
  put(code);
  put(kEndCode);
  out.resize(static_cast<std::size_t>(writer.finish() - out.data()));
  forgetEntries();
}

}  // namespace host
