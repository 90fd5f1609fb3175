#include "drawing/paint.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include "display/point_handover.h"
#include "display/raster_surface.h"
#include "drawing/detail/bit_parallel_fill.h"
#include "drawing/detail/clip_box.h"
#include "drawing/detail/outline_rows.h"
#include "drawing/detail/paint_words.h"
#include "drawing/detail/span_queue.h"
#include "errors/run_time_errors.h"
#include "numeric/rounding.h"
#include "numeric/string_value.h"
#include "platform/pc.h"

namespace drawing {
namespace {

using display::ColorIndex;

// Below this many free bytes the fill refuses to start.
constexpr std::size_t kSmallestQueueBlock = 27;

// The largest disc drawn in one pass: its outline fits the fill's word around the centre.
constexpr int kLargestDiscRadius = 24;

// A tile as the fill paints it: a row of 4 bytes, the bits of plane k in byte k, stands for 8
// pixels; a tile has 1 to 64 rows.
constexpr std::size_t kTilePlanes = 4;
constexpr std::size_t kLongestTile = 255;
constexpr int kMostTileRows = 64;
using TileRow = std::array<std::uint8_t, kTilePlanes>;

struct Tile {
  int rows = 0;
  std::array<TileRow, kMostTileRows> row{};
  std::array<bool, kMostTileRows> likeBackground{};  // the row equals the background row
};

[[noreturn]] void illegalFunctionCall() {
  errors::raiseRunTimeError(errors::kIllegalFunctionCall);
}

// The tile and the background row (when one is given) of a tiled fill; bytes missing from the
// last row, or from the background's 4, are 0. Error 5 for a tile or background that is empty
// or longer than 255 bytes, and for three tile rows in a row, counted around the end, that
// equal the background row.
Tile tileOf(const numeric::StringValue& tile,
            const std::optional<numeric::StringValue>& background) {
  const auto bytes = numeric::stringBytes(tile);
  if (bytes.empty() || bytes.size() > kLongestTile) illegalFunctionCall();
  Tile t;
  t.rows = static_cast<int>((bytes.size() + kTilePlanes - 1) / kTilePlanes);
  for (std::size_t i = 0; i < bytes.size(); ++i) t.row[i / kTilePlanes][i % kTilePlanes] = bytes[i];
  if (!background) return t;

  const auto given = numeric::stringBytes(*background);
  if (given.empty() || given.size() > kLongestTile) illegalFunctionCall();
  TileRow backgroundRow{};
  std::copy_n(given.begin(), std::min(given.size(), kTilePlanes), backgroundRow.begin());
  for (int r = 0; r < t.rows; ++r) t.likeBackground[r] = t.row[r] == backgroundRow;
  for (int r = 0; r < t.rows; ++r) {
    if (t.likeBackground[r] && t.likeBackground[(r + 1) % t.rows] &&
        t.likeBackground[(r + 2) % t.rows]) {
      illegalFunctionCall();
    }
  }
  return t;
}

constexpr std::uint64_t kAll = ~std::uint64_t{0};

// The bits of a word from bit position `first` on, and up to bit position `last`.
std::uint64_t fromBit(int first) {
  return kAll >> first;
}
std::uint64_t toBit(int last) {
  return kAll << (63 - last);
}

// The pixels of from .. to that lie in word w of a row.
std::uint64_t pixelsOfWord(int w, int from, int to) {
  std::uint64_t mask = kAll;
  if (w == from >> 6) mask &= fromBit(from & 63);
  if (w == to >> 6) mask &= toBit(to & 63);
  return mask;
}

SpanDirection opposite(SpanDirection d) {
  return d == SpanDirection::Up ? SpanDirection::Down : SpanDirection::Up;
}

// An entry's direction in its word (see SpanQueue::pushWord): set for down.
constexpr std::uint64_t kDirectionBit = std::uint64_t{1} << 48;
static_assert(static_cast<int>(SpanDirection::Down) == 1 &&
              static_cast<int>(SpanDirection::Up) == 0);

SpanDirection directionOf(std::uint64_t word) {
  return (word & kDirectionBit) != 0 ? SpanDirection::Down : SpanDirection::Up;
}

SpanEntry entryAt(const FillBounds& bounds, int u, int y, int n, SpanDirection direction,
                  std::uint8_t tileRow) {
  return SpanEntry{static_cast<std::int16_t>(u + bounds.origin), static_cast<std::int16_t>(y),
                   static_cast<std::uint16_t>(n), direction, tileRow};
}

void queue(SpanQueue& queue, const FillBounds& bounds, int u, int y, int n, SpanDirection direction,
           std::uint8_t tileRow = 0) {
  queue.push(entryAt(bounds, u, y, n, direction, tileRow));
}

// What the tiled fill knows of the row it examines: its tile row, whether that row equals the
// background row (then every run there counts as changed), and which pixels painting gives the
// border colour.
struct TileRowInfo {
  std::uint8_t index = 0;
  bool alwaysChanged = false;
  std::uint64_t paintedBorder = 0;
};

// The steps of the scan-line fill, for runs reaching over as many words as they do.
// kPaintIsBorder: the border colour is the paint colour, so no pixel of a run has the paint
// colour, every run is changed, and painted pixels become border pixels.
// kTiled: the words paint a row of a tile, described by the TileRowInfo; its entries carry the
// tile row, and painted pixels of the border colour become border pixels.
// Each run found is painted (when changed) before anything is queued for it, so a fill that
// finds the queue full leaves the screen as the pixel-by-pixel fill would.
template <bool kPaintIsBorder, bool kTiled = false>
class SpanSteps {
  static_assert(!(kPaintIsBorder && kTiled));

 public:
  SpanSteps(const PaintWords& words, const FillBounds& bounds, SpanQueue& queue,
            const TileRowInfo& tileRow = {})
      : words_(words), bounds_(bounds), queue_(queue), tileRow_(tileRow) {}

  // Paint the run through the start and queue its downward entry. Gives the upward entry, to
  // be processed at once; none when the start pixel is a border pixel.
  bool start(int us, int y, SpanEntry& up) {
    Row row = rowAt(y, us);
    if (firstOpen(row, us, us) > us) return false;
    const int ue = rightEnd(row, us);
    const int ul = leftEnd(row, us);
    paintIfChanged(row, us, ue);
    if (ul < us) paintIfChanged(row, ul, us - 1);
    // The start span is followed both ways, changed or not.
    queue(queue_, bounds_, ul, y, ue - ul + 1, SpanDirection::Down, tileRow_.index);
    up = entryAt(bounds_, ul, y, ue - ul + 1, SpanDirection::Up, tileRow_.index);
    return true;
  }

  // Examine row y under the entry u0 .. u1 of the row beside it, and queue what is to follow.
  void process(int y, int u0, int u1, SpanDirection same) {
    const int lastExamined = std::min(u1, bounds_.uMax);
    Row row = rowAt(y, u0);

    // The first run under the entry, and its part left of the entry's start.
    const int us = firstOpen(row, u0, lastExamined);
    if (us > lastExamined) return;
    const int ue = rightEnd(row, us);
    const int ul = leftEnd(row, us);
    const bool rightChanged = paintIfChanged(row, us, ue);
    const bool leftChanged = ul < us && paintIfChanged(row, ul, us - 1);
    // A left overhang may lead back around the end of the row just left.
    if (leftChanged && us - ul >= 2) {
      queue(queue_, bounds_, ul, y, us - ul, opposite(same), tileRow_.index);
    }
    if (leftChanged || rightChanged) {
      queue(queue_, bounds_, ul, y, ue - ul + 1, same, tileRow_.index);
    }
    continueInRow(row, ue, u1, same);
  }

  // The same from e on, the end of a run found under the entry.
  void continueAfter(int y, int e, int u1, SpanDirection same) {
    Row row = rowAt(y, e);
    continueInRow(row, e, u1, same);
  }

 private:
  // The row being examined, with the word of it read last. The steps paint that word only
  // through paintIfChanged, which keeps the copy here as the screen.
  struct Row {
    int y;
    int w;
    PaintWords::Masks masks;
  };

  // Further runs under the entry, and a right overhang.
  void continueInRow(Row& row, int e, int u1, SpanDirection same) {
    const int lastExamined = std::min(u1, bounds_.uMax);
    while (e < u1) {
      const int next = e < lastExamined ? firstOpen(row, e + 1, lastExamined) : lastExamined + 1;
      if (next > lastExamined) return;
      const int end = rightEnd(row, next);
      if (paintIfChanged(row, next, end)) {
        queue(queue_, bounds_, next, row.y, end - next + 1, same, tileRow_.index);
      }
      e = end;
    }
    // Likewise a right overhang of two pixels or more.
    if (e >= u1 + 2) {
      queue(queue_, bounds_, u1 + 2, row.y, e - u1 - 1, opposite(same), tileRow_.index);
    }
  }

  Row rowAt(int y, int u) const { return Row{y, u >> 6, words_.read<kPaintIsBorder>(y, u >> 6)}; }

  const PaintWords::Masks& masksOf(Row& row, int w) const {
    if (w != row.w) {
      row.w = w;
      row.masks = words_.read<kPaintIsBorder>(row.y, w);
    }
    return row.masks;
  }

  // The first pixel of from .. to (from <= to) that is not a border pixel; to + 1 if none.
  int firstOpen(Row& row, int from, int to) const {
    int w = from >> 6;
    std::uint64_t open = ~masksOf(row, w).border & fromBit(from & 63);
    while (open == 0) {
      if (++w > to >> 6) return to + 1;
      open = ~masksOf(row, w).border;
    }
    const int at = w * 64 + std::countl_zero(open);
    return at <= to ? at : to + 1;
  }

  // The right end of the run through pixel u: the pixel before the next border pixel, or xMax.
  int rightEnd(Row& row, int u) const {
    int w = u >> 6;
    std::uint64_t stops = masksOf(row, w).border & (fromBit(u & 63) >> 1);
    while (stops == 0) {
      if (++w > bounds_.uMax >> 6) return bounds_.uMax;
      stops = masksOf(row, w).border;
    }
    return std::min(w * 64 + std::countl_zero(stops) - 1, bounds_.uMax);
  }

  // The left end of the run through pixel u: the pixel after the border pixel before it, or
  // xMin.
  int leftEnd(Row& row, int u) const {
    int w = u >> 6;
    std::uint64_t stops = masksOf(row, w).border & ~fromBit(u & 63);
    while (stops == 0) {
      if (--w < bounds_.uMin >> 6) return bounds_.uMin;
      stops = masksOf(row, w).border;
    }
    return std::max(w * 64 + 64 - std::countr_zero(stops), bounds_.uMin);
  }

  // A run is painted only when one of its pixels differs from the paint colour (the tile's
  // colour at its place), or in a tile row that equals the background row.
  bool paintIfChanged(Row& row, int from, int to) const {
    const int firstWord = from >> 6;
    const int lastWord = to >> 6;
    if constexpr (!kPaintIsBorder) {
      if (!(kTiled && tileRow_.alwaysChanged)) {
        bool changed = false;
        for (int w = firstWord; w <= lastWord && !changed; ++w) {
          changed = (~masksOf(row, w).paint & pixelsOfWord(w, from, to)) != 0;
        }
        if (!changed) return false;
      }
    }
    for (int w = firstWord; w <= lastWord; ++w) {
      const std::uint64_t mask = pixelsOfWord(w, from, to);
      words_.fill(row.y, w, mask);
      if (w != row.w) continue;
      if constexpr (kPaintIsBorder) {
        row.masks.border |= mask;
      } else {
        row.masks.paint |= mask;
        if constexpr (kTiled) {
          row.masks.border = (row.masks.border & ~mask) | (tileRow_.paintedBorder & mask);
        }
      }
    }
    return true;
  }

  const PaintWords words_;
  const FillBounds bounds_;
  SpanQueue& queue_;
  const TileRowInfo tileRow_;
};

// The steps of SpanSteps out of line, with copies of the fill's values so that the loop
// calling them keeps its own in registers.
template <bool kPaintIsBorder>
[[gnu::noinline]] bool startAnyWidth(PaintWords words, FillBounds bounds, SpanQueue& queue, int us,
                                     int y, SpanEntry& up) {
  return SpanSteps<kPaintIsBorder>(words, bounds, queue).start(us, y, up);
}

template <bool kPaintIsBorder>
[[gnu::noinline]] void processAnyWidth(PaintWords words, FillBounds bounds, SpanQueue& queue, int y,
                                       int u0, int u1, SpanDirection same) {
  SpanSteps<kPaintIsBorder>(words, bounds, queue).process(y, u0, u1, same);
}

template <bool kPaintIsBorder>
[[gnu::noinline]] void continueAnyWidth(PaintWords words, FillBounds bounds, SpanQueue& queue,
                                        int y, int e, int u1, SpanDirection same) {
  SpanSteps<kPaintIsBorder>(words, bounds, queue).continueAfter(y, e, u1, same);
}

// The tiled fill's steps, with the tile row they examine.
[[gnu::noinline]] bool startTiled(PaintWords words, FillBounds bounds, SpanQueue& queue,
                                  TileRowInfo tileRow, int us, int y, SpanEntry& up) {
  return SpanSteps<false, true>(words, bounds, queue, tileRow).start(us, y, up);
}

[[gnu::noinline]] void processTiled(PaintWords words, FillBounds bounds, SpanQueue& queue,
                                    TileRowInfo tileRow, int y, int u0, int u1,
                                    SpanDirection same) {
  SpanSteps<false, true>(words, bounds, queue, tileRow).process(y, u0, u1, same);
}

// The row beside an entry's row, for an entry that has one inside the bounds.
bool rowBeside(const SpanEntry& entry, const FillBounds& bounds, int& y) {
  if (entry.direction == SpanDirection::Up) {
    y = entry.y - 1;
    return entry.y != bounds.yMin;
  }
  y = entry.y + 1;
  return entry.y != bounds.yMax;
}

// The queue fill with every step as SpanSteps takes it: the start span, then each entry in
// turn until the queue is empty. `Rows` gives the steps for the row beside an entry.
template <class Rows>
void fillByEntries(const Rows& rows, const FillBounds& bounds, SpanQueue& queue, int sx, int sy) {
  SpanEntry entry;
  if (!rows.start(bounds, queue, sx - bounds.origin, sy, entry)) return;
  for (;;) {
    int y;
    if (rowBeside(entry, bounds, y)) {
      const int u0 = entry.x - bounds.origin;
      rows.process(bounds, queue, entry, y, u0, u0 + entry.n - 1);
    }
    if (queue.empty()) return;
    entry = queue.pop();
  }
}

// One colour, bounded by a border colour other than the paint colour.
struct PlainRows {
  PaintWords words;

  bool start(const FillBounds& bounds, SpanQueue& queue, int us, int y, SpanEntry& up) const {
    return startAnyWidth<false>(words, bounds, queue, us, y, up);
  }
  void process(const FillBounds& bounds, SpanQueue& queue, const SpanEntry& entry, int y, int u0,
               int u1) const {
    processAnyWidth<false>(words, bounds, queue, y, u0, u1, entry.direction);
  }
};

// A tile: the pattern fixed to the screen, its tile row stepping with each row.
class TiledRows {
 public:
  TiledRows(const Tile& tile, display::ColorIndex border, int startX)
      : tile_(tile), border_(border), startX_(startX) {}

  bool start(const FillBounds& bounds, SpanQueue& queue, int us, int y, SpanEntry& up) const {
    const int index = y % tile_.rows;
    return startTiled(wordsFor(index), bounds, queue, infoFor(index), us, y, up);
  }
  void process(const FillBounds& bounds, SpanQueue& queue, const SpanEntry& entry, int y, int u0,
               int u1) const {
    const int step = entry.direction == SpanDirection::Down ? 1 : tile_.rows - 1;
    const int index = (entry.tileRow + step) % tile_.rows;
    processTiled(wordsFor(index), bounds, queue, infoFor(index), y, u0, u1, entry.direction);
  }

 private:
  PaintWords wordsFor(int index) const { return PaintWords(tile_.row[index], border_, startX_); }
  TileRowInfo infoFor(int index) const {
    return TileRowInfo{static_cast<std::uint8_t>(index), tile_.likeBackground[index],
                       wordsFor(index).paintedBorderPixels()};
  }

  const Tile& tile_;
  display::ColorIndex border_;
  int startX_;
};

// The fill bounded by the paint colour itself, as the program fills its discs, with a shortcut
// for the common case of a small area: the entry, the runs under it and their ends lie in one
// word of the row. Such an entry takes the steps of SpanSteps on that word kept at hand; any
// other goes to SpanSteps.
//
// Everything the loop uses is a value of its own whose address is never taken, so that it
// stays in registers; the steps out of line get the shared queue, brought up to date around
// the call.
[[gnu::noinline]] void fillUpToPaint(const PaintWords words, const FillBounds bounds,
                                     SpanQueue& shared, int sx, int sy) {
  SpanQueue q = shared;
  const auto paint = [&](int y, int w, std::uint64_t& border, int from, int to) {
    const std::uint64_t run = fromBit(from & 63) & toBit(to & 63);
    words.fill(y, w, run);
    border |= run;  // painted pixels have the border colour now
  };

  // The start: the run through it is painted and its downward entry queued, and the upward
  // one is processed at once.
  SpanEntry entry;
  {
    const int us = sx - bounds.origin;
    const int w = us >> 6;
    const int base = w * 64;
    std::uint64_t border = words.read<true>(sy, w).border;
    const std::uint64_t fromStart = fromBit(us & 63);
    if ((border & fromStart & ~(fromStart >> 1)) != 0) return;  // the start is a border pixel
    const std::uint64_t rightStops = border & (fromStart >> 1);
    const std::uint64_t leftStops = border & ~fromStart;
    if (rightStops != 0 && leftStops != 0) {
      const int ue = std::min(base + std::countl_zero(rightStops) - 1, bounds.uMax);
      const int ul = std::max(base + 64 - std::countr_zero(leftStops), bounds.uMin);
      paint(sy, w, border, ul, ue);
      queue(q, bounds, ul, sy, ue - ul + 1, SpanDirection::Down);
      entry =
          SpanEntry{static_cast<std::int16_t>(ul + bounds.origin), static_cast<std::int16_t>(sy),
                    static_cast<std::uint16_t>(ue - ul + 1), SpanDirection::Up, 0};
    } else {
      shared = q;
      startAnyWidth<true>(words, bounds, shared, us, sy, entry);  // finds the run found here
      q = shared;
    }
  }

  // Gives false, having changed nothing, when the first run does not end within the word.
  // `row` holds the bytes of the entries queued for row y in the entry's direction: y and the
  // direction.
  const auto processWithinWord = [&](int y, int u0, int u1, std::uint64_t row) {
    const int lastExamined = std::min(u1, bounds.uMax);
    const int w = u0 >> 6;
    if (lastExamined >> 6 != w) return false;
    const int base = w * 64;
    const std::uint64_t untilLast = toBit(lastExamined & 63);
    std::uint64_t border = words.read<true>(y, w).border;

    const std::uint64_t open = ~border & fromBit(u0 & 63) & untilLast;
    if (open == 0) return true;
    const int s = std::countl_zero(open);
    const std::uint64_t rightStops = border & (fromBit(s) >> 1);
    const std::uint64_t leftStops = border & ~fromBit(s);
    if (rightStops == 0 || leftStops == 0) return false;
    const int us = base + s;
    const int ue = std::min(base + std::countl_zero(rightStops) - 1, bounds.uMax);
    const int ul = std::max(base + 64 - std::countr_zero(leftStops), bounds.uMin);
    const std::uint64_t opposite = row ^ kDirectionBit;
    const auto queueRun = [&](int u, int n, std::uint64_t rowAndDirection) {
      q.pushWord(std::uint64_t{static_cast<std::uint16_t>(u + bounds.origin)} |
                 std::uint64_t{static_cast<std::uint16_t>(n)} << 32 | rowAndDirection);
    };
    paint(y, w, border, ul, ue);
    if (us - ul >= 2) queueRun(ul, us - ul, opposite);
    queueRun(ul, ue - ul + 1, row);

    int e = ue;
    while (e < u1) {
      if (e >= lastExamined) return true;
      const std::uint64_t nextOpen = ~border & fromBit((e + 1) & 63) & untilLast;
      if (nextOpen == 0) return true;
      const int t = std::countl_zero(nextOpen);
      const std::uint64_t stops = border & (fromBit(t) >> 1);
      if (stops == 0) [[unlikely]] {
        shared = q;
        continueAnyWidth<true>(words, bounds, shared, y, e, u1, directionOf(row));
        q = shared;
        return true;
      }
      const int next = base + t;
      const int end = std::min(base + std::countl_zero(stops) - 1, bounds.uMax);
      paint(y, w, border, next, end);
      queueRun(next, end - next + 1, row);
      e = end;
    }
    // A right overhang of two pixels or more.
    if (e >= u1 + 2) queueRun(u1 + 2, e - u1 - 1, opposite);
    return true;
  };

  std::uint64_t word = SpanQueue::wordOf(entry);
  for (;;) {
    // The row beside the entry's row, unless that is the last row of the bounds.
    const int entryRow = static_cast<std::int16_t>(word >> 16);
    const bool down = (word & kDirectionBit) != 0;
    if (entryRow != (down ? bounds.yMax : bounds.yMin)) {
      const int y = down ? entryRow + 1 : entryRow - 1;
      const int u0 = static_cast<std::int16_t>(word) - bounds.origin;
      const int u1 = u0 + static_cast<std::uint16_t>(word >> 32) - 1;
      const std::uint64_t row =
          std::uint64_t{static_cast<std::uint16_t>(y)} << 16 | (word & kDirectionBit);
      if (!processWithinWord(y, u0, u1, row)) {
        shared = q;
        processAnyWidth<true>(words, bounds, shared, y, u0, u1, directionOf(row));
        q = shared;
      }
    }
    if (q.empty()) return;
    word = q.popWord();
  }
}

}  // namespace

void paintRegion(std::int16_t paintColor, std::int16_t borderColor) {
  const display::ResolvedPoint start = display::resolveFirstPoint();
  const std::span<std::uint8_t> block = numeric::compactAndTakeFreeBlock();
  if (block.size() < kSmallestQueueBlock) errors::raiseRunTimeError(errors::kOutOfMemory);
  const ClipBox clip = viewportClip();
  if (!start.inside || !clip.contains(start.x, start.y)) return;

  // Neither colour is range-checked: both follow the drawing colour's rule.
  const ColorIndex paint = display::colorFromArgument(paintColor);
  const ColorIndex border = borderColor == -1 ? paint : display::colorFromArgument(borderColor);
  display::selectDrawColor(paintColor);

  SpanQueue queue(block);
  const PaintWords words(paint, border, start.x);
  const int origin = words.origin();
  const FillBounds bounds{origin, clip.xMin - origin, clip.xMax - origin, clip.yMin, clip.yMax};
  // The fill keeps no record of visited pixels: the colours on the screen are its only memory
  // of where it has been.
  if (paint == border) {
    if (!fillSmallArea(words, bounds, queue.capacity(), start.x - origin, start.y)) {
      fillUpToPaint(words, bounds, queue, start.x, start.y);
    }
  } else {
    fillByEntries(PlainRows{words}, bounds, queue, start.x, start.y);
  }
}

bool drawDisc(numeric::Single radius, std::int16_t color) {
  // What drawCircle and paintRegion test and choose, without raising anything: whatever is not
  // the plain case is theirs.
  if (color < 0 || color > 15 || std::signbit(radius) || !(radius < kLargestDiscRadius + 0.5f)) {
    return false;
  }
  const display::CircleOptions& options = display::state.circleOptions;
  if (options.startGiven || options.endGiven || options.aspectGiven) return false;
  if (display::state.mode == nullptr || !display::state.mode->graphics) return false;
  const int* factors = display::currentMode().aspectFactors;
  if (factors[0] < 256 || factors[1] != 256) return false;  // not the full aspect
  const display::ResolvedPoint centre = display::resolveFirstPoint();
  const int r = numeric::roundSingleToInt32(radius);
  const ClipBox clip = viewportClip();
  if (centre.x - r < clip.xMin || centre.x + r > clip.xMax || centre.y - r < clip.yMin ||
      centre.y + r > clip.yMax) {
    return false;
  }
  const std::span<std::uint8_t> block = numeric::compactAndTakeFreeBlock();
  if (block.size() < kSmallestQueueBlock) return false;
  const ColorIndex paint = display::colorFromArgument(color);
  const PaintWords words(paint, paint, centre.x);
  const int origin = words.origin();
  const int us = centre.x - origin;
  // The start lies 32 to 39 pixels into its word: the outline fits it. Only the first word of
  // row 0 starts before the plane, which the outline's rows are spared.
  const int left = (us & 63) - r;
  const int firstWord =
      (centre.y - r) * platform::Vga::kBytesPerPlaneRow + (origin >> 3) + 8 * (us >> 6);
  if (left < 0 || left + 2 * r > 63 || firstWord < 0) return false;

  display::selectDrawColor(color);
  std::array<std::uint64_t, 2 * kLargestDiscRadius + 1> outline;
  const std::uint64_t* const rows = &kOutlineRows.rows[firstOutlineRow(r)];
  for (int dy = -r; dy <= r; ++dy) outline[dy + r] = rows[dy < 0 ? -dy : dy] >> left;
  // Every pixel of the outline lies in the box of its radius.
  platform::pc.vga.noteDrawn(centre.x - r, centre.y - r, centre.x + r, centre.y + r);
  SpanQueue queue(block);
  const FillBounds bounds{origin, clip.xMin - origin, clip.xMax - origin, clip.yMin, clip.yMax};
  if (!fillSmallAreaInOutline(words, bounds, queue.capacity(), us, centre.y, outline.data(),
                              centre.y - r, 2 * r + 1)) {
    return false;
  }
  display::clearCircleOptions();
  return true;
}

void paintTile(const numeric::StringValue& tile, std::int16_t borderColor,
               const std::optional<numeric::StringValue>& background) {
  const display::ResolvedPoint start = display::resolveFirstPoint();
  const std::span<std::uint8_t> block = numeric::compactAndTakeFreeBlock();
  if (block.size() < kSmallestQueueBlock) errors::raiseRunTimeError(errors::kOutOfMemory);
  const ClipBox clip = viewportClip();
  const bool inside = start.inside && clip.contains(start.x, start.y);
  // The tile is read after the compaction, which moves the strings' bytes; then the arguments
  // are used up.
  Tile pattern;
  if (inside) pattern = tileOf(tile, background);
  numeric::releaseIfTemporary(tile);
  if (background) numeric::releaseIfTemporary(*background);
  if (!inside) return;

  const ColorIndex border = display::colorFromArgument(borderColor);
  SpanQueue queue(block);
  const int origin = PaintWords(0, border, start.x).origin();
  const FillBounds bounds{origin, clip.xMin - origin, clip.xMax - origin, clip.yMin, clip.yMax};
  fillByEntries(TiledRows(pattern, border, start.x), bounds, queue, start.x, start.y);
}

}  // namespace drawing
