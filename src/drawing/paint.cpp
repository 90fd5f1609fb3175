#include "drawing/paint.h"

#include <algorithm>
#include <bit>

#include "display/point_handover.h"
#include "display/raster_surface.h"
#include "drawing/clip_box.h"
#include "drawing/plane_words.h"
#include "drawing/span_queue.h"
#include "numeric/string_value.h"
#include "platform/pc.h"
#include "runtime/run_time_errors.h"

namespace drawing {
namespace {

namespace words = planeWords;
using display::ColorIndex;

// Below this many free bytes the fill refuses to start.
constexpr std::size_t kSmallestQueueBlock = 27;

constexpr std::uint64_t kAll = ~std::uint64_t{0};

// What probeRight found: a run xs .. xe, and whether it was changed (and so painted).
struct RightRun {
  bool found = false;
  int xs = 0, xe = 0;
  bool changed = false;
  int length() const { return xe - xs + 1; }
};

// What extendLeft found: the run xl .. xs - 1 left of a run, possibly empty.
struct LeftRun {
  int xl = 0;
  int length = 0;
  bool changed = false;
};

// The scan-line fill. It keeps no record of visited pixels: the colours on the screen are its
// only memory of where it has been. Rows are examined and painted 64 pixels at a time.
class SpanFill {
 public:
  SpanFill(ColorIndex paint, ColorIndex border, const ClipBox& clip, SpanQueue& queue)
      : paint_(paint), border_(border), clip_(clip), queue_(queue) {}

  void run(int sx, int sy) {
    const RightRun first = probeRight(sx, sy, 1);
    if (!first.found) return;  // the start pixel is a border pixel
    const LeftRun left = extendLeft(first.xs, sy);
    const int x0 = left.length > 0 ? left.xl : first.xs;
    const int n = left.length + first.length();
    // The start span is followed both ways, changed or not.
    queue(x0, sy, n, SpanDirection::Down);
    process(SpanEntry{static_cast<std::int16_t>(x0), static_cast<std::int16_t>(sy),
                      static_cast<std::uint16_t>(n), SpanDirection::Up, 0});
    while (!queue_.empty()) process(queue_.pop());
  }

 private:
  static SpanDirection opposite(SpanDirection d) {
    return d == SpanDirection::Up ? SpanDirection::Down : SpanDirection::Up;
  }

  void queue(int x, int y, int n, SpanDirection direction) {
    queue_.push(SpanEntry{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(n), direction, 0});
  }

  // Look at the row beside an entry's row, under the entry, and queue what is to follow.
  void process(const SpanEntry& entry) {
    const int x0 = entry.x;
    const int x1 = x0 + entry.n - 1;
    const SpanDirection same = entry.direction;
    if (same == SpanDirection::Up ? entry.y == clip_.yMin : entry.y == clip_.yMax) return;
    const int y1 = same == SpanDirection::Up ? entry.y - 1 : entry.y + 1;

    const RightRun right = probeRight(x0, y1, entry.n);
    if (!right.found) return;
    const LeftRun left = extendLeft(right.xs, y1);
    // A left overhang may lead back around the end of the row just left.
    if (left.changed && left.length >= 2) queue(left.xl, y1, left.length, opposite(same));
    if (left.changed || right.changed) {
      queue(left.length > 0 ? left.xl : right.xs, y1, left.length + right.length(), same);
    }
    int e = right.xe;
    while (e < x1) {
      const RightRun next = probeRight(e + 1, y1, x1 - e);
      if (!next.found) return;
      if (next.changed) queue(next.xs, y1, next.length(), same);
      e = next.xe;
    }
    // Likewise a right overhang of two pixels or more.
    if (e >= x1 + 2) queue(x1 + 2, y1, e - x1 - 1, opposite(same));
  }

  // From (x, y) skip border pixels, at most `allowance` of them and not past xMax; the first
  // other pixel starts a run that reaches right to the next border pixel or xMax.
  // (Both steps are inlined: returned as values, their results went through the stack and
  // were read back through a stalled load.)
  [[gnu::always_inline]] RightRun probeRight(int x, int y, int allowance) {
    const int lastExamined = std::min(x + allowance - 1, clip_.xMax);
    RightRun r;
    r.xs = findFirst(y, x, lastExamined, false);
    if (r.xs > lastExamined) return r;
    r.found = true;
    r.xe = findFirst(y, r.xs + 1, clip_.xMax, true) - 1;
    r.changed = paintIfChanged(y, r.xs, r.xe);
    return r;
  }

  // The run that goes on left of xs, up to the next border pixel or xMin.
  [[gnu::always_inline]] LeftRun extendLeft(int xs, int y) {
    LeftRun l;
    l.xl = findLast(y, clip_.xMin, xs - 1) + 1;
    l.length = xs - l.xl;
    if (l.length > 0) l.changed = paintIfChanged(y, l.xl, xs - 1);
    return l;
  }

  // A run is painted only when one of its pixels differs from the paint colour. With the
  // border colour equal to the paint colour that holds for every run.
  bool paintIfChanged(int y, int from, int to) {
    if (paint_ != border_ && !anyOtherThanPaint(y, from, to)) return false;
    fill(y, from, to);
    return true;
  }

  // The 64 pixels from 64 * word on: bit 63 - i set where pixel 64 * word + i has colour c.
  static std::uint64_t matching(int y, int word, ColorIndex c) {
    const int offset = y * platform::Vga::kBytesPerPlaneRow + word * 8;
    std::uint64_t m = kAll;
    for (int k = 0; k < 4; ++k) {
      m &= ~(words::load(&platform::pc.vga.planes[k][offset]) ^ words::spread((c >> k) & 1));
    }
    return m;
  }

  // The border pixels among the 64 from 64 * word on. The word last asked for is kept, as a
  // probe asks for it again to find the end of its run and the next step for the run's left.
  std::uint64_t borderBits(int y, int word) {
    if (y != cachedY_ || word != cachedWord_) {
      cachedY_ = y;
      cachedWord_ = word;
      cachedBorder_ = matching(y, word, border_);
    }
    return cachedBorder_;
  }

  // The first pixel of from .. to that is (or, with want false, is not) a border pixel; to + 1
  // if none.
  int findFirst(int y, int from, int to, bool want) {
    if (from > to) return to + 1;
    for (int w = from >> 6; w <= to >> 6; ++w) {
      std::uint64_t bits = want ? borderBits(y, w) : ~borderBits(y, w);
      if (w == from >> 6) bits &= kAll >> (from & 63);
      if (bits != 0) {
        const int at = w * 64 + std::countl_zero(bits);
        return at <= to ? at : to + 1;
      }
    }
    return to + 1;
  }

  // The last border pixel of from .. to; from - 1 if none.
  int findLast(int y, int from, int to) {
    if (from > to) return from - 1;
    for (int w = to >> 6; w >= from >> 6; --w) {
      std::uint64_t bits = borderBits(y, w);
      if (w == to >> 6) bits &= kAll << (63 - (to & 63));
      if (bits != 0) {
        const int at = w * 64 + 63 - std::countr_zero(bits);
        return at >= from ? at : from - 1;
      }
    }
    return from - 1;
  }

  // The pixels of from .. to within word w.
  static std::uint64_t span(int w, int from, int to) {
    std::uint64_t mask = kAll;
    if (w == from >> 6) mask &= kAll >> (from & 63);
    if (w == to >> 6) mask &= kAll << (63 - (to & 63));
    return mask;
  }

  bool anyOtherThanPaint(int y, int from, int to) const {
    for (int w = from >> 6; w <= to >> 6; ++w) {
      if ((~matching(y, w, paint_) & span(w, from, to)) != 0) return true;
    }
    return false;
  }

  void fill(int y, int from, int to) {
    const int rowOffset = y * platform::Vga::kBytesPerPlaneRow;
    for (int w = from >> 6; w <= to >> 6; ++w) {
      const std::uint64_t mask = span(w, from, to);
      for (int k = 0; k < 4; ++k) {
        std::uint8_t* at = &platform::pc.vga.planes[k][rowOffset + w * 8];
        const std::uint64_t p = words::load(at);
        words::store(at, (paint_ >> k) & 1 ? p | mask : p & ~mask);
      }
      // The painted pixels are border pixels now exactly when the two colours are one.
      if (y == cachedY_ && w == cachedWord_) {
        cachedBorder_ = paint_ == border_ ? cachedBorder_ | mask : cachedBorder_ & ~mask;
      }
    }
  }

  ColorIndex paint_, border_;
  ClipBox clip_;
  SpanQueue& queue_;
  int cachedY_ = -1, cachedWord_ = -1;
  std::uint64_t cachedBorder_ = 0;
};

}  // namespace

void paintRegion(std::int16_t paintColor, std::int16_t borderColor) {
  const display::ResolvedPoint start = display::resolveFirstPoint();
  const std::span<std::uint8_t> block = numeric::compactAndTakeFreeBlock();
  if (block.size() < kSmallestQueueBlock) runtime::raiseRunTimeError(runtime::kOutOfMemory);
  const ClipBox clip = viewportClip();
  if (!start.inside || !clip.contains(start.x, start.y)) return;

  // Neither colour is range-checked: both follow the drawing colour's rule.
  const ColorIndex paint = display::colorFromArgument(paintColor);
  const ColorIndex border = borderColor == -1 ? paint : display::colorFromArgument(borderColor);
  display::selectDrawColor(paintColor);

  SpanQueue queue(block);
  SpanFill(paint, border, clip, queue).run(start.x, start.y);
}

}  // namespace drawing
