#include "drawing/detail/bit_parallel_fill.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/vga.h"

namespace drawing {
namespace {

constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr std::uint64_t kLeftEnd = std::uint64_t{1} << 63;  // a word's leftmost pixel
constexpr std::uint64_t kRightEnd = 1;

// The run of `open` through bit `at`, or where that bit is not open, the run that ends just right
// of it if there is one. A run reaches leftward toward the high bits, the way a carry goes: the
// carry of open + at runs from `at` through the rest of the run and out of it. Rightward it ends
// at the first stop below `at`: shifted up by one with a stop put below bit 0, the stops give the
// lowest bit that is not the run's.
std::uint64_t runAt(std::uint64_t open, std::uint64_t at) {
  const std::uint64_t leftward = (((open + at) ^ open) | at) & open;
  const std::uint64_t stops = ((~open & (at - 1)) << 1) | 1;
  return leftward | (at - (std::uint64_t{1} << (63 - std::countl_zero(stops))));
}

// The runs of `open` that hold a bit of `seeds`, a part of `open` with a bit at least.
std::uint64_t runsThrough(std::uint64_t open, std::uint64_t seeds) {
  const std::uint64_t run = runAt(open, seeds & (~seeds + 1));  // through the lowest seed
  if ((seeds & ~run) == 0) [[likely]]
    return run;
  // Several runs. Leftward, the carry of open + seeds runs from each run's lowest seed through
  // the rest of the run; rightward, every seed goes along a path of open pixels, twice as far
  // each step.
  std::uint64_t reached = seeds;
  std::uint64_t path = open;
  for (int shift = 1; shift < 64; shift *= 2) {
    reached |= path & (reached >> shift);
    path &= path >> shift;
  }
  return ((((open + seeds) ^ open) | seeds) & open) | reached;
}

// Whether a row's pixels, of which there is one at least, make a single run.
bool isOneRun(std::uint64_t pixels) {
  const std::uint64_t lowest = pixels & (~pixels + 1);
  return ((pixels + lowest) & pixels) == 0;
}

constexpr int kMostRunsInARow = 32;

// An outline that the area is to take as border as well, not yet on the screen: its pixels in
// the start's word of each row from `top` on, `rows` rows.
struct PendingOutline {
  const std::uint64_t* masks = nullptr;
  int top = 0, rows = 0;
};

// The area, found row by row in the word column of the start. Row y is kept in slot y + kPad;
// the slots before row 0 and after the last row are never rows. With kOutline, the pending
// outline is border too.
template <bool kOutline>
class SmallArea {
 public:
  SmallArea(const PaintWords& words, const FillBounds& bounds, int us, int sy,
            PendingOutline outline = {})
      : words_(words), w_(us >> 6), start_(sy + kPad), outline_(outline) {
    const int base = w_ * 64;
    inside_ = (kAll >> (std::max(bounds.uMin, base) - base)) &
              (kAll << (base + 63 - std::min(bounds.uMax, base + 63)));
    // Where the bounds go on past an end of the word, an area that reaches it may go on too.
    leaving_ = (bounds.uMin < base ? kLeftEnd : 0) | (bounds.uMax > base + 63 ? kRightEnd : 0);
    ends_[kDown] = End{start_, start_, bounds.yMax + kPad};
    ends_[kUp] = End{start_, start_, bounds.yMin + kPad};
    startPixel_ = kLeftEnd >> (us & 63);
  }

  // Whether the start pixel is open: not a border pixel.
  bool startsOpen() {
    open_[start_] = load(start_);
    return (open_[start_] & startPixel_) != 0;
  }

  // Finds the whole area; false when it may reach beyond the word.
  bool find() {
    area_[start_] = runAt(open_[start_], startPixel_);
    if ((area_[start_] & leaving_) != 0) return false;
    // First a sweep each way from the start: each row takes what lies beside the row before it.
    // A row checks at once whether the row before it now has something to take from it in
    // turn: there the pass the other way is to begin.
    int downFrom = kNoPass<kDown>, upFrom = kNoPass<kUp>;
    if (!sweep<kDown>(upFrom) || !sweep<kUp>(downFrom)) return false;
    // Then passes down and up in turn while a row may have something to take from a
    // neighbour; a pass goes on to the row past the area's end.
    while (downFrom != kNoPass<kDown> || upFrom != kNoPass<kUp>) {
      if (!pass<kDown>(downFrom, upFrom) || !pass<kUp>(upFrom, downFrom)) return false;
    }
    return true;
  }

  int rows() const { return bottom() - top() + 1; }

  // How many runs the area's rows hold, at most.
  int runsAtMost() const {
    int single = 0, several = 0;
    for (int i = top(); i <= bottom(); ++i) ++(isOneRun(area_[i]) ? single : several);
    return single + kMostRunsInARow * several;
  }

  int runs() const {
    int runs = 0;
    for (int i = top(); i <= bottom(); ++i) {
      const std::uint64_t pixels = area_[i];
      runs += isOneRun(pixels) ? 1 : std::popcount(pixels & ~(pixels << 1));  // right ends
    }
    return runs;
  }

  void paint() const { words_.fillColumn(top() - kPad, bottom() - kPad, w_, &area_[top()]); }

  // The area and the outline, each row of the outline once; or the outline alone.
  void paintWithOutline(bool withArea) const {
    std::uint64_t masks[kSlots];
    for (int i = 0; i < outline_.rows; ++i) {
      const int slot = outline_.top + i + kPad;
      const bool inArea = withArea && slot >= top() && slot <= bottom();
      masks[i] = outline_.masks[i] | (inArea ? area_[slot] : 0);
    }
    words_.fillColumn(outline_.top, outline_.top + outline_.rows - 1, w_, masks);
  }

 private:
  static constexpr int kPad = 2;
  static constexpr int kSlots = platform::Vga::kGraphicsRows + 2 * kPad;
  static constexpr int kDown = 0, kUp = 1;
  template <int kWay>
  static constexpr int kStep = kWay == kDown ? 1 : -1;
  // Where no pass that way begins.
  template <int kWay>
  static constexpr int kNoPass = kWay == kDown ? kSlots : -1;

  // The area's rows as far as they reach one way.
  struct End {
    int area;    // the area's last row
    int loaded;  // the last row read
    int last;    // the last row of the bounds
  };

  std::uint64_t load(int slot) const {
    return ~(words_.read<true>(slot - kPad, w_).border | outlineAt(slot)) & inside_;
  }

  // The pending outline's pixels in the row of `slot`.
  std::uint64_t outlineAt(int slot) const {
    if constexpr (!kOutline) return 0;
    const auto i = static_cast<unsigned>(slot - kPad - outline_.top);
    return i < static_cast<unsigned>(outline_.rows) ? outline_.masks[i] : 0;
  }

  int top() const { return ends_[kUp].area; }
  int bottom() const { return ends_[kDown].area; }

  // i is past j the way kWay goes.
  template <int kWay>
  static bool past(int i, int j) {
    return kWay == kDown ? i > j : i < j;
  }

  // The sweep from the start row on, while rows take something. Notes in `backFrom` where the pass
  // the other way is to begin, if it is needed. False when the area leaves the word.
  template <int kWay>
  bool sweep(int& backFrom) {
    // What the loop uses is its own, so that stores to the rows leave it in registers.
    const PaintWords::BorderColumn column(words_, w_);
    const std::uint64_t inside = inside_, leaving = leaving_, startPixel = startPixel_;
    const int last = ends_[kWay].last;
    int areaEnd = ends_[kWay].area, passFrom = backFrom;
    std::uint64_t before = area_[start_], openBefore = open_[start_];
    int i = start_;
    while (i != last) {
      i += kStep<kWay>;
      const std::uint64_t open = ~(column.border(i - kPad) | outlineAt(i)) & inside;
      open_[i] = open;
      const std::uint64_t seeds = open & before;
      if (seeds == 0) break;
      std::uint64_t grown = seeds;
      // A disc narrows from its middle row on: most rows take just what lies beside the row
      // before, their runs ending where it ends or sooner. Such a row lies within the row before,
      // so it neither leaves the word nor gives the row before anything more.
      if ((((seeds << 1) | (seeds >> 1)) & open & ~seeds) != 0) {
        // Otherwise one run through the start's column, found without waiting for the row before,
        // is the row's area when it holds all that the row before gives.
        grown = runAt(open, startPixel);
        if ((seeds & ~grown) != 0) [[unlikely]]
          grown = runsThrough(open, seeds);
        if ((grown & leaving) != 0) [[unlikely]]
          return false;
        if ((openBefore & grown & ~before) != 0) passFrom = i - kStep<kWay>;
      }
      area_[i] = grown;
      before = grown;
      openBefore = open;
      areaEnd = i;
    }
    backFrom = passFrom;
    ends_[kWay].area = areaEnd;
    ends_[kWay].loaded = i;
    // The passes take the rows past the area's end as empty.
    area_[areaEnd + kStep<kWay>] = area_[areaEnd + 2 * kStep<kWay>] = 0;
    return true;
  }

  // A pass from row `from` on to the row past the area's end, each row taking from both its
  // neighbours what it does not hold yet. Notes in `backFrom` where the pass the other way is
  // to begin, if it is needed. False when the area leaves the word.
  template <int kWay>
  bool pass(int& from, int& backFrom) {
    constexpr int kS = kStep<kWay>;
    End& end = ends_[kWay];
    for (int i = from; !past<kWay>(i, end.area + kS) && !past<kWay>(i, end.last); i += kS) {
      if (past<kWay>(i, end.loaded)) {
        open_[i] = load(i);
        area_[i + kS] = 0;
        end.loaded = i;
      }
      const std::uint64_t seeds = open_[i] & (area_[i - 1] | area_[i + 1]) & ~area_[i];
      if (seeds == 0) continue;
      const std::uint64_t grown = area_[i] | runsThrough(open_[i], seeds);
      if ((grown & leaving_) != 0) return false;
      area_[i] = grown;
      if (past<kWay>(i, end.area)) end.area = i;
      if ((open_[i - kS] & grown & ~area_[i - kS]) != 0) {
        backFrom = kWay == kDown ? std::max(backFrom, i - kS) : std::min(backFrom, i - kS);
      }
    }
    from = kNoPass<kWay>;
    return true;
  }

  const PaintWords& words_;
  const int w_;      // the word column
  const int start_;  // the start row's slot
  const PendingOutline outline_;
  std::uint64_t inside_, leaving_, startPixel_;
  End ends_[2];
  // The pixels of each row read that are not of the paint colour and lie in the bounds, and
  // the area found so far. The passes read no slot past the rows read, and take the area there
  // as empty.
  std::uint64_t open_[kSlots];
  std::uint64_t area_[kSlots];
};

// Whether the queue fill, with `queueCapacity` entries, could not run out of them on the area.
// It paints each run of the area once and queues at most three entries for it, one for the run
// and at most two for its overhangs, and the start's run queues one: it needs at most
// 3 runs - 2 entries in all. The runs are counted only as far as it takes to see that they are
// few enough.
template <bool kOutline>
bool queueFillHasRoom(const SmallArea<kOutline>& area, std::size_t queueCapacity) {
  const auto fits = [&](int runs) {
    return static_cast<std::size_t>(3 * runs - 2) <= queueCapacity;
  };
  return fits(kMostRunsInARow * area.rows()) || fits(area.runsAtMost()) || fits(area.runs());
}

}  // namespace

bool fillSmallArea(const PaintWords& words, const FillBounds& bounds, std::size_t queueCapacity,
                   int us, int sy) {
  SmallArea<false> area(words, bounds, us, sy);
  if (!area.startsOpen()) return true;  // a start on the border paints nothing
  if (!area.find() || !queueFillHasRoom(area, queueCapacity)) return false;
  area.paint();
  return true;
}

bool fillSmallAreaInOutline(const PaintWords& words, const FillBounds& bounds,
                            std::size_t queueCapacity, int us, int sy, const std::uint64_t* outline,
                            int outlineTop, int outlineRows) {
  SmallArea<true> area(words, bounds, us, sy, PendingOutline{outline, outlineTop, outlineRows});
  if (!area.startsOpen()) {
    area.paintWithOutline(false);
    return true;
  }
  if (!area.find() || !queueFillHasRoom(area, queueCapacity)) return false;
  area.paintWithOutline(true);
  return true;
}

}  // namespace drawing
