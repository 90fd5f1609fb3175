#pragma once
// The reference models of the fill: the scan-line fill of the rules run a pixel at a time, and
// a plain 4-connected flood fill. The tests and the fuzz target both check against them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "pictures.h"

namespace testing_support {

// A tile as the rules give it: rows of 4 bytes, byte k giving bit k of 8 pixels' colours, and
// the background row if there is one.
struct PaintTile {
  std::vector<std::array<std::uint8_t, 4>> rows;
  std::optional<std::array<std::uint8_t, 4>> background;

  int colourAt(int x, int row) const {
    int c = 0;
    for (int k = 0; k < 4; ++k) c |= ((rows[row][k] >> (7 - x % 8)) & 1) << k;
    return c;
  }
  bool likeBackground(int row) const { return background && rows[row] == *background; }
};

// The fill of the rules, a pixel at a time, on a picture (Planes or an Area): of one colour, or
// of a tile, inside a clip box. It notes the most entries that ever wait and every entry in
// the order queued; queuing beyond `capacity` waiting entries throws QueueFull, the picture
// left as it was at that moment.
template <class Picture>
class PaintModel {
 public:
  struct Entry {
    int x, y, n;
    bool up;
    int tileRow = 0;
  };
  struct QueueFull {};
  // A fill of one colour paints a pixel or more for each entry that leads on, so it ends long
  // before this many. A tiled one need not end: rows that always count as changed, and a tile
  // that holds the border colour, can send it back and forth for ever, its queue growing until
  // it is full or staying bounded.
  struct Endless {};
  static constexpr std::size_t kMostEntries = 2000000;

  // `clip` is a Box or any other with xMin, xMax, yMin and yMax.
  template <class Clip = Box>
  PaintModel(Picture& picture, int paint, int border, const Clip& clip,
             std::size_t capacity = SIZE_MAX)
      : picture_(picture),
        paint_(paint),
        border_(border),
        clip_{clip.xMin, clip.xMax, clip.yMin, clip.yMax},
        capacity_(capacity) {}
  template <class Clip = Box>
  PaintModel(Picture& picture, const PaintTile& tile, int border, const Clip& clip,
             std::size_t capacity = SIZE_MAX)
      : PaintModel(picture, 0, border, clip, capacity) {
    tile_ = &tile;
  }

  void run(int sx, int sy) {
    const int t = tile_ ? sy % static_cast<int>(tile_->rows.size()) : 0;
    const Run first = probeRight(sx, sy, 1, t);
    if (!first.found) return;
    const Left left = extendLeft(first.xs, sy, t);
    const int x0 = left.length > 0 ? left.xl : first.xs;
    const int n = left.length + first.xe - first.xs + 1;
    queue({x0, sy, n, false, t});
    process({x0, sy, n, true, t});
    while (!queue_.empty()) {
      const Entry e = queue_.front();
      queue_.pop_front();
      process(e);
    }
  }

  std::size_t deepest = 0;
  std::vector<Entry> queued;

 private:
  struct Run {
    bool found = false;
    int xs = 0, xe = 0;
    bool changed = false;
  };
  struct Left {
    int xl = 0, length = 0;
    bool changed = false;
  };

  bool isBorder(int x, int y) const { return pixelOf(picture_, x, y) == border_; }
  int paintAt(int x, int t) const { return tile_ ? tile_->colourAt(x, t) : paint_; }

  bool paintIfChanged(int from, int to, int y, int t) {
    bool changed = tile_ && tile_->likeBackground(t);
    for (int x = from; x <= to; ++x) changed = changed || pixelOf(picture_, x, y) != paintAt(x, t);
    if (changed) {
      for (int x = from; x <= to; ++x) setPixelOf(picture_, x, y, paintAt(x, t));
    }
    return changed;
  }

  Run probeRight(int x, int y, int n, int t) {
    Run r;
    for (int examined = 1; isBorder(x, y); ++examined, ++x) {
      if (x == clip_.xMax || examined == n) return r;
    }
    r.found = true;
    r.xs = r.xe = x;
    while (r.xe < clip_.xMax && !isBorder(r.xe + 1, y)) ++r.xe;
    r.changed = paintIfChanged(r.xs, r.xe, y, t);
    return r;
  }

  Left extendLeft(int xs, int y, int t) {
    Left l;
    if (xs - 1 < clip_.xMin || isBorder(xs - 1, y)) return l;
    l.xl = xs - 1;
    while (l.xl > clip_.xMin && !isBorder(l.xl - 1, y)) --l.xl;
    l.length = xs - l.xl;
    l.changed = paintIfChanged(l.xl, xs - 1, y, t);
    return l;
  }

  void queue(const Entry& e) {
    if (queue_.size() == capacity_) throw QueueFull{};
    queue_.push_back(e);
    queued.push_back(e);
    deepest = std::max(deepest, queue_.size());
  }

  void process(const Entry& e) {
    if (++processed_ > kMostEntries) throw Endless{};
    const int x1 = e.x + e.n - 1;
    if (e.up ? e.y == clip_.yMin : e.y == clip_.yMax) return;
    const int y1 = e.up ? e.y - 1 : e.y + 1;
    // The tile row steps with the row, around the tile's end.
    int t = 0;
    if (tile_) {
      const int rows = static_cast<int>(tile_->rows.size());
      t = (e.tileRow + (e.up ? rows - 1 : 1)) % rows;
    }
    const Run r = probeRight(e.x, y1, e.n, t);
    if (!r.found) return;
    const Left l = extendLeft(r.xs, y1, t);
    if (l.changed && l.length >= 2) queue({l.xl, y1, l.length, !e.up, t});
    if (l.changed || r.changed) {
      queue({l.length > 0 ? l.xl : r.xs, y1, l.length + r.xe - r.xs + 1, e.up, t});
    }
    int end = r.xe;
    while (end < x1) {
      const Run next = probeRight(end + 1, y1, x1 - end, t);
      if (!next.found) return;
      if (next.changed) queue({next.xs, y1, next.xe - next.xs + 1, e.up, t});
      end = next.xe;
    }
    if (end >= x1 + 2) queue({x1 + 2, y1, end - x1 - 1, !e.up, t});
  }

  Picture& picture_;
  int paint_, border_;
  const PaintTile* tile_ = nullptr;
  Box clip_;
  std::size_t capacity_;
  std::deque<Entry> queue_;
  std::size_t processed_ = 0;
};

// A plain flood fill: the pixels 4-connected to (sx, sy), inside the area, through pixels whose
// colour is not `stop`; one byte per pixel of the area, 1 where reached. Kept until the next
// call.
inline const std::vector<std::uint8_t>& floodRegion(const Area& area, int sx, int sy, int stop) {
  static std::vector<std::uint8_t> region;
  static std::vector<int> pending;
  const Box& box = area.box();
  const int width = box.xMax - box.xMin + 1, height = box.yMax - box.yMin + 1;
  region.assign(area.size(), 0);
  pending.clear();
  if (!box.contains(sx, sy)) return region;
  const std::uint8_t* pixels = &area.at(box.xMin, box.yMin);
  const int first = static_cast<int>(area.index(sx, sy));
  if (pixels[first] == stop) return region;
  region[first] = 1;
  pending.push_back(first);
  while (!pending.empty()) {
    const int i = pending.back();
    pending.pop_back();
    const int x = i % width, y = i / width;
    const int neighbours[] = {x > 0 ? i - 1 : -1, x < width - 1 ? i + 1 : -1,
                              y > 0 ? i - width : -1, y < height - 1 ? i + width : -1};
    for (const int n : neighbours) {
      if (n >= 0 && !region[n] && pixels[n] != stop) {
        region[n] = 1;
        pending.push_back(n);
      }
    }
  }
  return region;
}

}  // namespace testing_support
