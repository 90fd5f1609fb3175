#include "host/recording/gif_lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace host {
namespace {

constexpr unsigned kSymbols = GifLzwCompressor::kSymbols;
constexpr std::size_t kTogether = GifLzwCompressor::kTogether;
constexpr unsigned kCodeLimit = 4096;  // codes are at most 12 bits wide
using Entry = std::uint32_t;
constexpr unsigned kWidestCode = 12;

// One image's LZW run, with a dictionary of its own. It lists the codes it puts; their widths
// follow from their places in the list, so they are packed into bits afterwards. Each pixel is
// taken without a branch on whether the string goes on, which cannot be foreseen (a code ends
// after about ten pixels, and a mispredicted branch costs as much as several pixels): so
// several runs can go on at once, each waiting for its own dictionary while the others work.
// Codes are held times kSymbols, where their entries begin.
struct Run {
  // What each pixel needs, kept few so that several runs stay in registers together.
  Entry* next;             // [code + pixel]: the longer string's code, or 0
  std::uint32_t* listed;   // where the next code goes in the list
  const std::uint8_t* at;  // the next pixel
  unsigned free;           // the code the next entry gets
  unsigned code;           // the string matched so far

  // A pixel, while the dictionary has room for an entry. The code of the string so far is
  // listed when the string goes no further, and the entry for the string and this pixel is
  // made then. Where the string goes on, both stores change nothing that counts. What the
  // next pixel waits for is kept short: a load, and the larger of two values (a longer
  // string's code is above every pixel's).
  [[gnu::always_inline]] void take(unsigned pixel) {
    const unsigned key = code + pixel;
    const unsigned longer = next[key];
    const unsigned missed = longer == 0 ? 1 : 0;
    *listed = code;
    listed += missed;
    next[key] = static_cast<Entry>(longer | (free & (0u - missed)));
    free += missed * kSymbols;
    code = std::max(longer, pixel * kSymbols);
  }
};

struct RunEnds {
  using Stretch = GifLzwCompressor::Stretch;

  const std::uint8_t* first;  // pixel
  const std::uint8_t* end;
  unsigned clearCode;  // times kSymbols
  // Where the list stands since the dictionary last started afresh: the codes listed since are
  // those that entries were added under.
  std::uint32_t* sinceAfresh;
  // The stretches of one index not taken yet, and the strings of it the dictionary has.
  const Stretch* stretch;
  const Stretch* stretchesEnd;
  unsigned repeated;
  std::uint32_t* repeats;
  std::size_t longestRepeat;

  // Where the run stops taking pixels one at a time: at the next stretch, or the end.
  const std::uint8_t* stop(const Run& run) const {
    if (stretch == stretchesEnd) return end;
    return std::max(run.at, first + stretch->begin);
  }
  std::size_t left(const Run& run) const { return static_cast<std::size_t>(stop(run) - run.at); }
  bool done(const Run& run) const { return run.at == end; }
  // How many pixels may be taken before the dictionary may be full.
  static std::size_t room(const Run& run) { return kCodeLimit - run.free / kSymbols; }

  void afresh(Run& run) {
    forgetEntries(run);
    *run.listed++ = clearCode;
    sinceAfresh = run.listed;
    run.free = clearCode + 2 * kSymbols;
    longestRepeat = 1;
  }

  // A pixel, whether or not the dictionary is full: when it is and the string goes no further,
  // the code, then a clear code, and the dictionary afresh.
  void takeAtTheLimit(Run& run) {
    const unsigned pixel = *run.at++;
    if (room(run) > 0 || run.next[run.code + pixel] != 0) return run.take(pixel);
    *run.listed++ = run.code;
    afresh(run);
    run.code = pixel * kSymbols;
  }

  // The string so far goes no further with `pixel`, which begins the next: its code, and the
  // entry for both made; or where the dictionary is full, a clear code and the dictionary
  // afresh.
  void endString(Run& run, unsigned pixel) {
    *run.listed++ = run.code;
    if (room(run) > 0) {
      if (pixel == repeated && run.code == repeats[longestRepeat]) {
        repeats[++longestRepeat] = run.free;
      }
      run.next[run.code + pixel] = run.free;
      run.free += kSymbols;
    } else {
      afresh(run);
    }
    run.code = pixel * kSymbols;
  }

  // The stretch the run stands at, as the pixel-by-pixel run would take it: the string so far
  // as far as it goes on in the stretch; then, as often as the stretch is longer, the longest
  // string of the index that the dictionary has, or what is left of the stretch.
  void takeStretch(Run& run) {
    const std::uint8_t* const stretchEnd = first + stretch->end;
    ++stretch;
    // What the pixel-by-pixel run added since adds to the strings of the index.
    while (run.next[repeats[longestRepeat] + repeated] != 0) {
      repeats[longestRepeat + 1] = run.next[repeats[longestRepeat] + repeated];
      ++longestRepeat;
    }
    while (run.at != stretchEnd) {
      const unsigned longer = run.next[run.code + repeated];
      if (longer == 0) break;
      run.code = longer;
      ++run.at;
    }
    while (run.at != stretchEnd) {
      endString(run, repeated);
      ++run.at;
      const std::size_t length =
          std::min(longestRepeat, 1 + static_cast<std::size_t>(stretchEnd - run.at));
      run.code = repeats[length];
      run.at += length - 1;
    }
  }

  void forgetEntries(const Run& run) const {
    for (const std::uint32_t* parent = sinceAfresh; parent != run.listed; ++parent) {
      std::memset(&run.next[*parent], 0, kSymbols * sizeof run.next[0]);
    }
  }

  // The last code, then the end code.
  void finish(Run& run) const {
    *run.listed++ = run.code;
    forgetEntries(run);
    *run.listed++ = clearCode + kSymbols;
  }
};

// The runs take their next pixels together, as many as each has before its next stretch and
// its dictionary has room for without a test, or one with it: a dictionary gains at most one
// entry a pixel.
template <std::size_t kRuns>
void takeTogether(Run* runs, RunEnds* ends) {
  std::size_t count = ends[0].left(runs[0]);
  for (std::size_t r = 0; r < kRuns; ++r) {
    count = std::min({count, ends[r].left(runs[r]), RunEnds::room(runs[r])});
  }
  if (count == 0) {
    for (std::size_t r = 0; r < kRuns; ++r) {
      if (ends[r].left(runs[r]) > 0 && RunEnds::room(runs[r]) == 0) ends[r].takeAtTheLimit(runs[r]);
    }
    return;
  }
  std::array<Run, kRuns> x;  // held in registers for the loop
  std::copy(runs, runs + kRuns, x.begin());
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t r = 0; r < kRuns; ++r) x[r].take(x[r].at[i]);
  }
  for (std::size_t r = 0; r < kRuns; ++r) {
    x[r].at += count;
    runs[r] = x[r];
  }
}

// The listed codes packed into bytes from the least significant bit on, as GIF has them, each
// as wide as the decoder reads it: it lags one code behind, so it widens right after the code
// at which the dictionary outgrew the width. At 12 bits it stays.
std::uint8_t* packCodes(const std::uint32_t* code, const std::uint32_t* end, std::uint8_t* out,
                        int minimumCodeSize) {
  const unsigned clearCode = 1u << minimumCodeSize;
  const unsigned firstWidth = static_cast<unsigned>(minimumCodeSize) + 1;
  std::uint64_t bits = 0;
  unsigned count = 0;
  unsigned free = clearCode + 2;  // the next code the decoder makes
  for (; code != end; ++code) {
    const unsigned value = *code / kSymbols;
    const unsigned width =
        std::clamp(static_cast<unsigned>(std::bit_width(free - 1)), firstWidth, kWidestCode);
    bits |= std::uint64_t{value} << count;
    count += width;
    if (count >= 32) {
      for (int i = 0; i < 4; ++i) *out++ = static_cast<std::uint8_t>(bits >> (8 * i));
      bits >>= 32;
      count -= 32;
    }
    free = value == clearCode ? clearCode + 2 : free + 1;
  }
  // The last bits, the last byte filled up with zeros.
  for (; count > 0; count = count > 8 ? count - 8 : 0) {
    *out++ = static_cast<std::uint8_t>(bits);
    bits >>= 8;
  }
  return out;
}

}  // namespace

GifLzwCompressor::GifLzwCompressor() {
  for (Lane& lane : lanes_) {
    lane.next.assign(kCodeLimit * kSymbols, 0);
    lane.repeats.assign(kCodeLimit + 1, 0);
  }
}

void GifLzwCompressor::compress(std::span<const Image> images) {
  std::array<Run, kTogether> runs;
  std::array<RunEnds, kTogether> ends;
  std::array<std::size_t, kTogether> laneOf;
  std::size_t active = 0;
  for (std::size_t i = 0; i < images.size() && i < kTogether; ++i) {
    const Image& image = images[i];
    Lane& lane = lanes_[i];
    // At most one code a pixel, a clear code for each 4,000 or so of them, the clear code
    // first and the end last. The room is kept from image to image: making it afresh would
    // clear it each time.
    const std::size_t room = image.pixels.size() + image.pixels.size() / 4000 + 8;
    if (lane.list.size() < room) lane.list.resize(room);
    if (lane.codes.size() < room * 2) lane.codes.resize(room * 2);
    const unsigned clearCode = (1u << image.minimumCodeSize) * kSymbols;
    lane.list[0] = clearCode;
    lane.repeats[1] = image.repeated * kSymbols;
    runs[active] = {lane.next.data(), lane.list.data() + 1, image.pixels.data() + 1,
                    clearCode + 2 * kSymbols, unsigned{image.pixels[0]} * kSymbols};
    ends[active] = {image.pixels.data(),
                    image.pixels.data() + image.pixels.size(),
                    clearCode,
                    lane.list.data() + 1,
                    image.stretches.data(),
                    image.stretches.data() + image.stretches.size(),
                    image.repeated,
                    lane.repeats.data(),
                    1};
    laneOf[active++] = i;
  }
  // Together while each has pixels before its next stretch; a run that has none left makes way
  // for the others.
  while (active > 0) {
    static_assert(kTogether == 2);
    if (active == 2) {
      takeTogether<2>(runs.data(), ends.data());
    } else {
      takeTogether<1>(runs.data(), ends.data());
    }
    for (std::size_t r = 0; r < active;) {
      RunEnds& e = ends[r];
      if (!e.done(runs[r]) && e.left(runs[r]) == 0 && e.stretch != e.stretchesEnd) {
        e.takeStretch(runs[r]);  // which may have begun with the first pixel, taken already
      }
      if (!e.done(runs[r])) {
        ++r;
        continue;
      }
      const std::size_t i = laneOf[r];
      Lane& lane = lanes_[i];
      e.finish(runs[r]);
      std::uint8_t* const packed =
          packCodes(lane.list.data(), runs[r].listed, lane.codes.data(), images[i].minimumCodeSize);
      images[i].codes->assign(lane.codes.data(), packed);
      --active;
      runs[r] = runs[active];
      ends[r] = ends[active];
      laneOf[r] = laneOf[active];
    }
  }
}

}  // namespace host
