#include "host/recording/gif_lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace host {
namespace {

constexpr unsigned kColours = 1u << GifLzwCompressor::kMinimumCodeSize;
constexpr unsigned kClearCode = kColours;
constexpr unsigned kEndCode = kColours + 1;
constexpr unsigned kFirstFreeCode = kColours + 2;
constexpr unsigned kCodeLimit = 4096;  // codes are at most 12 bits wide
constexpr unsigned kFirstWidth = GifLzwCompressor::kMinimumCodeSize + 1;
constexpr unsigned kWidestCode = 12;
// Below this many pixels an image is one run: two would cost more in codes than they save.
constexpr std::size_t kSmallestSplit = 2048;

// One LZW run over a stretch of pixels, with a dictionary of its own. It lists the codes it
// puts; their widths follow from their places in the list, so they are packed into bits
// afterwards. Each pixel is taken without a branch on whether the string goes on, which
// cannot be foreseen (a code ends after about seven pixels, and a mispredicted branch costs
// as much as several pixels): so several runs can go on at once, each waiting for its own
// dictionary while the others work.
struct Run {
  // [code * 16 + pixel]: the code of that string times 16 (where its own entries begin), or 0.
  std::uint16_t* next;
  std::uint16_t* listed;  // where the next code goes in the list
  unsigned free16;        // the code the next entry gets, times 16
  unsigned code16;        // the string matched so far, times 16
  // Where the list stands since the dictionary last started afresh: the codes listed since are
  // those that entries were added under.
  std::uint16_t* sinceAfresh;

  Run(std::uint16_t* dictionary, std::uint16_t* list, unsigned firstPixel)
      : next(dictionary),
        listed(list),
        free16(kFirstFreeCode * kColours),
        code16(firstPixel * kColours),
        sinceAfresh(list) {}

  // How many pixels may be taken before the dictionary may be full.
  std::size_t room() const { return kCodeLimit - free16 / kColours; }

  // A pixel, while the dictionary has room for an entry. The code of the string so far is
  // listed when the string goes no further, and the entry for the string and this pixel is
  // made then. Where the string goes on, both stores change nothing that counts. What the
  // next pixel waits for is kept short: a load, and the larger of two values (a longer
  // string's code is above every pixel's).
  [[gnu::always_inline]] void take(unsigned pixel) {
    const unsigned key = code16 + pixel;
    const unsigned longer16 = next[key];
    const unsigned missed = longer16 == 0 ? 1 : 0;
    *listed = static_cast<std::uint16_t>(code16 / kColours);
    listed += missed;
    next[key] = static_cast<std::uint16_t>(longer16 | (free16 & (0u - missed)));
    free16 += missed * kColours;
    code16 = std::max(longer16, pixel * kColours);
  }

  // A pixel, whether or not the dictionary is full: when it is and the string goes no further,
  // the code, then a clear code, and the dictionary afresh.
  void takeAtTheLimit(unsigned pixel) {
    if (room() > 0 || next[code16 + pixel] != 0) return take(pixel);
    *listed++ = static_cast<std::uint16_t>(code16 / kColours);
    forgetEntries();
    *listed++ = kClearCode;
    sinceAfresh = listed;
    free16 = kFirstFreeCode * kColours;
    code16 = pixel * kColours;
  }

  void forgetEntries() {
    for (const std::uint16_t* parent = sinceAfresh; parent != listed; ++parent) {
      std::memset(&next[std::size_t{*parent} * kColours], 0, kColours * sizeof next[0]);
    }
  }

  // The last code, then `last`: a clear code that lets the next run start afresh, or the end.
  void end(unsigned last) {
    *listed++ = static_cast<std::uint16_t>(code16 / kColours);
    forgetEntries();
    *listed++ = static_cast<std::uint16_t>(last);
  }
};

// The runs take their next pixels, as many as the dictionaries have room for without a test,
// or one with it: a dictionary gains at most one entry a pixel.
template <std::size_t kRuns>
void takeTogether(std::array<Run, kRuns>& runs, std::array<const std::uint8_t*, kRuns>& at,
                  std::size_t most) {
  std::size_t count = most;
  for (const Run& run : runs) count = std::min(count, run.room());
  if (count == 0) {
    for (std::size_t r = 0; r < kRuns; ++r) runs[r].takeAtTheLimit(*at[r]++);
    return;
  }
  std::array<Run, kRuns> x = runs;  // held in registers for the loop
  const std::uint8_t* p = at[0];
  std::array<std::ptrdiff_t, kRuns> offset{};
  for (std::size_t r = 0; r < kRuns; ++r) offset[r] = at[r] - at[0];
  for (const std::uint8_t* const stop = p + count; p != stop; ++p) {
    for (std::size_t r = 0; r < kRuns; ++r) x[r].take(p[offset[r]]);
  }
  for (std::size_t r = 0; r < kRuns; ++r) at[r] += count;
  runs = x;
}

void takeAlone(Run& run, const std::uint8_t* p, const std::uint8_t* end) {
  std::array<Run, 1> runs{run};
  std::array<const std::uint8_t*, 1> at{p};
  while (at[0] != end) takeTogether(runs, at, static_cast<std::size_t>(end - at[0]));
  run = runs[0];
}

// The listed codes packed into bytes from the least significant bit on, as GIF has them, each
// as wide as the decoder reads it: it lags one code behind, so it widens right after the code
// at which the dictionary outgrew the width. At 12 bits it stays.
class CodePacker {
 public:
  explicit CodePacker(std::uint8_t* out) : out_(out) {}

  void pack(const std::uint16_t* code, const std::uint16_t* end) {
    for (; code != end; ++code) {
      const unsigned width =
          std::clamp(static_cast<unsigned>(std::bit_width(free_ - 1)), kFirstWidth, kWidestCode);
      bits_ |= std::uint64_t{*code} << count_;
      count_ += width;
      if (count_ >= 32) {
        for (int i = 0; i < 4; ++i) *out_++ = static_cast<std::uint8_t>(bits_ >> (8 * i));
        bits_ >>= 32;
        count_ -= 32;
      }
      free_ = *code == kClearCode ? kFirstFreeCode : free_ + 1;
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
  unsigned free_ = kFirstFreeCode;  // the next code the decoder makes
};

}  // namespace

GifLzwCompressor::GifLzwCompressor() {
  for (Part& part : parts_) part.next.assign(kCodeLimit * kColours, 0);
}

void GifLzwCompressor::compress(std::span<const std::uint8_t> pixels,
                                std::vector<std::uint8_t>& out) {
  // A part lists at most one code a pixel, a clear code for each 4,078 of them, and the
  // clear code or end after its last. The room is kept from image to image: making it afresh
  // would clear it each time.
  const std::size_t room = pixels.size() + pixels.size() / 4000 + 8;
  for (Part& part : parts_) {
    if (part.list.size() < room) part.list.resize(room);
  }
  if (codes_.size() < room * 2) codes_.resize(room * 2);
  std::uint16_t* const firstList = parts_[0].list.data();
  *firstList = kClearCode;

  // The pixels split in parts, each a run of its own: each after the first starts where the
  // one before has put a clear code.
  CodePacker packer(codes_.data());
  const std::size_t n = pixels.size();
  if (n < kSmallestSplit) {
    Run only(parts_[0].next.data(), firstList + 1, pixels[0]);
    takeAlone(only, pixels.data() + 1, pixels.data() + n);
    only.end(kEndCode);
    packer.pack(firstList, only.listed);
  } else {
    constexpr std::size_t kRuns = GifLzwCompressor::kRuns;
    auto runs = [&]<std::size_t... kR>(std::index_sequence<kR...>) {
      return std::array<Run, kRuns>{Run(parts_[kR].next.data(),
                                        parts_[kR].list.data() + (kR == 0 ? 1 : 0),
                                        pixels[kR * n / kRuns])...};
    }
    (std::make_index_sequence<kRuns>{});
    std::array<const std::uint8_t*, kRuns> at;
    std::array<const std::uint8_t*, kRuns> ends;
    for (std::size_t r = 0; r < kRuns; ++r) {
      at[r] = pixels.data() + r * n / kRuns + 1;
      ends[r] = pixels.data() + (r + 1) * n / kRuns;
    }
    // The first part is the shortest, if any is.
    while (at[0] != ends[0]) takeTogether(runs, at, static_cast<std::size_t>(ends[0] - at[0]));
    for (std::size_t r = 1; r < kRuns; ++r) takeAlone(runs[r], at[r], ends[r]);
    for (std::size_t r = 0; r < kRuns; ++r) {
      runs[r].end(r + 1 < kRuns ? kClearCode : kEndCode);
      packer.pack(parts_[r].list.data(), runs[r].listed);
    }
  }
  out.assign(codes_.data(), packer.finish());
}

}  // namespace host
