// paintRegion from any point over random screens (noise of a few colours, lines, rectangles),
// with a random viewport and random free space in the string storage. Checked against the
// scan-line fill run pixel by pixel exactly as the rules describe it (the same pixels, the
// same moment of "Out of memory" when the queue is full), and against rules that need no
// model: nothing outside the viewport and no border pixel changes, every changed pixel takes
// the paint colour, and with the paint colour as border a completed fill paints exactly the
// pixels a plain 4-connected flood fill reaches. The strings keep their values through the
// compaction.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "display/raster_surface.h"
#include "drawing/paint.h"
#include "fuzz_machine.h"
#include "numeric/string_value.h"
#include "runtime/run_time_errors.h"

namespace {

using fuzzing::Area;
using fuzzing::Box;
using fuzzing::Input;
using fuzzing::Planes;
using fuzzing::require;

// The fill as the rules tell it, one pixel at a time, on a copy of the viewport's pixels.
class ModelFill {
 public:
  struct OutOfMemory {};

  ModelFill(Area& screen, int paint, int border, std::size_t capacity)
      : screen_(screen), paint_(paint), border_(border), clip_(screen.box()), capacity_(capacity) {}

  void run(int sx, int sy) {
    const Right first = probeRight(sx, sy, 1);
    if (!first.found) return;
    const Left left = extendLeft(first.xs, sy);
    const int x0 = left.length > 0 ? left.xl : first.xs;
    const int n = left.length + first.length();
    queue(x0, sy, n, kDown);
    process({x0, sy, n, kUp});
    while (!entries_.empty()) {
      const Entry e = entries_.front();
      entries_.pop_front();
      process(e);
    }
  }

 private:
  static constexpr int kUp = -1, kDown = 1;
  struct Entry {
    int x, y, n, direction;
  };
  struct Right {
    bool found = false;
    int xs = 0, xe = 0;
    bool changed = false;
    int length() const { return xe - xs + 1; }
  };
  struct Left {
    int xl = 0, length = 0;
    bool changed = false;
  };

  bool isBorder(int x, int y) const { return screen_.at(x, y) == border_; }

  bool paintRun(int y, int from, int to) {
    bool changed = false;
    for (int x = from; x <= to; ++x) changed |= screen_.at(x, y) != paint_;
    if (changed) {
      for (int x = from; x <= to; ++x) screen_.at(x, y) = static_cast<std::uint8_t>(paint_);
    }
    return changed;
  }

  Right probeRight(int x, int y, int allowance) {
    Right r;
    int examined = 1;
    while (isBorder(x, y)) {
      if (x == clip_.xMax || examined == allowance) return r;
      ++x;
      ++examined;
    }
    r.found = true;
    r.xs = x;
    r.xe = x;
    while (r.xe < clip_.xMax && !isBorder(r.xe + 1, y)) ++r.xe;
    r.changed = paintRun(y, r.xs, r.xe);
    return r;
  }

  Left extendLeft(int xs, int y) {
    Left l;
    if (xs - 1 < clip_.xMin || isBorder(xs - 1, y)) return l;
    l.xl = xs - 1;
    while (l.xl > clip_.xMin && !isBorder(l.xl - 1, y)) --l.xl;
    l.length = xs - l.xl;
    l.changed = paintRun(y, l.xl, xs - 1);
    return l;
  }

  void queue(int x, int y, int n, int direction) {
    if (entries_.size() == capacity_) throw OutOfMemory{};
    entries_.push_back({x, y, n, direction});
  }

  void process(const Entry& e) {
    const int x1 = e.x + e.n - 1;
    if (e.direction == kUp ? e.y == clip_.yMin : e.y == clip_.yMax) return;
    const int y1 = e.y + e.direction;
    const Right r = probeRight(e.x, y1, e.n);
    if (!r.found) return;
    const Left l = extendLeft(r.xs, y1);
    if (l.changed && l.length >= 2) queue(l.xl, y1, l.length, -e.direction);
    if (l.changed || r.changed) {
      queue(l.length > 0 ? l.xl : r.xs, y1, l.length + r.length(), e.direction);
    }
    int end = r.xe;
    while (end < x1) {
      const Right next = probeRight(end + 1, y1, x1 - end);
      if (!next.found) return;
      if (next.changed) queue(next.xs, y1, next.length(), e.direction);
      end = next.xe;
    }
    if (end >= x1 + 2) queue(x1 + 2, y1, end - x1 - 1, -e.direction);
  }

  Area& screen_;
  int paint_, border_;
  Box clip_;
  std::size_t capacity_;
  std::deque<Entry> entries_;
};

// The pixels 4-connected to the start through pixels not of colour `stop`, inside the area.
const std::vector<std::uint8_t>& floodRegion(const Area& screen, int sx, int sy, int stop) {
  static std::vector<std::uint8_t> region;
  static std::vector<int> pending;
  const Box& box = screen.box();
  const int width = box.xMax - box.xMin + 1, height = box.yMax - box.yMin + 1;
  region.assign(screen.size(), 0);
  pending.clear();
  const std::uint8_t* pixels = &screen.at(box.xMin, box.yMin);
  const int first = static_cast<int>(screen.index(sx, sy));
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

// Rules that need no model: a pixel that changed was not a border pixel and now has the paint
// colour; a completed fill paints only pixels a plain flood fill reaches, and with the paint
// colour as border all of them.
void checkPaintedPixels(const Area& before, const Area& after, int paint, int border,
                        const std::vector<std::uint8_t>* region) {
  const std::uint8_t* old = &before.at(before.box().xMin, before.box().yMin);
  const std::uint8_t* now = &after.at(after.box().xMin, after.box().yMin);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool painted = old[i] != now[i];
    if (painted) {
      require(old[i] != border, "the fill never paints a border pixel");
      require(now[i] == paint, "the fill paints in the paint colour");
    }
    if (region == nullptr) continue;
    const bool reached = (*region)[i];
    if (painted) require(reached, "only pixels connected to the start are painted");
    if (paint == border && reached) {
      require(painted, "with the paint colour as border the whole connected area is painted");
    }
  }
}

// The few colours a picture is made of, so that the paint and border colours often meet
// areas of their own colour.
using Palette = std::array<int, 4>;

// Colour arguments: mostly colours of the picture, sometimes any 16-bit value.
std::int16_t colorArgument(Input& in, const Palette& palette) {
  switch (in.below(8)) {
    case 4:
      return -1;
    case 5:
      return in.take<std::int16_t>();
    case 6:
      return static_cast<std::int16_t>(in.between(-8, 300));
    case 7:
      return static_cast<std::int16_t>(in.below(16));
    default:
      return static_cast<std::int16_t>(palette[in.below(4)]);
  }
}

int colorRule(std::int16_t c, int foreground) {
  if (c == -1) return foreground;
  const int low = c & 0xFF;
  return low > 15 ? 15 : low;
}

// A picture with structure: layers of noise in a few colours (some dense enough to wall the
// fill in, some sparse enough to let it through), then lines and rectangles.
void drawScreen(Input& in, const Palette& palette, Planes& planes) {
  fuzzing::Noise noise(in.take<std::uint32_t>());
  const int background = palette[0];
  for (int k = 0; k < 4; ++k) {
    std::memset(planes[k].data(), (background >> k) & 1 ? 0xFF : 0, platform::Vga::kPlaneBytes);
  }
  const int layers = in.below(4);
  for (int layer = 0; layer < layers; ++layer) {
    const int color = palette[in.below(4)];
    const int density = in.below(7);  // 1/16, 1/8, 1/4, 1/2, 3/4, 7/8, 15/16
    const int top = in.below(480), bottom = in.between(top, 479);
    for (int y = top; y <= bottom; ++y) {
      for (int byte = 0; byte < 80; byte += 8) {
        std::uint64_t mask = noise.next();
        const int ands = density < 4 ? 3 - density : 0;
        const int ors = density >= 4 ? density - 3 : 0;
        for (int i = 0; i < ands; ++i) mask &= noise.next();
        for (int i = 0; i < ors; ++i) mask |= noise.next();
        for (int k = 0; k < 4; ++k) {
          std::uint8_t* at = planes[k].data() + y * 80 + byte;
          std::uint64_t word;
          std::memcpy(&word, at, 8);
          word = (color >> k) & 1 ? word | mask : word & ~mask;
          std::memcpy(at, &word, 8);
        }
      }
    }
  }
  const int shapes = in.below(8);
  for (int shape = 0; shape < shapes; ++shape) {
    const int kind = in.below(4);
    const int color = palette[in.below(4)];
    const int x0 = in.below(640), y0 = in.below(480);
    const int x1 = in.between(x0, 639), y1 = in.between(y0, 479);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const bool edge = x == x0 || x == x1 || y == y0 || y == y1;
        bool draw = false;
        switch (kind) {
          case 0:
            draw = edge;  // a rectangle outline
            break;
          case 1:
            draw = true;  // a filled rectangle
            break;
          case 2:
            draw = y == y0 || x == x0;  // two lines
            break;
          default:
            draw = (x + y) % 2 == 0;  // a checkerboard: diagonal walls hold the fill
            break;
        }
        if (draw) fuzzing::setPixelOf(planes, x, y, color);
      }
    }
  }
}

// Strings in the storage: some kept, some released to leave holes, maybe temporaries.
struct Strings {
  std::vector<numeric::StringVariable> variables;
  std::vector<std::string> values;
};

int fillStorage(Input& in, Strings& strings) {
  std::size_t bytes = 0;
  switch (in.below(4)) {
    case 0:
      bytes = 21058;  // as the program has it
      break;
    case 1:
      bytes = in.between(16, 120);
      break;
    case 2:
      bytes = in.between(16, 2000);
      break;
    default:
      bytes = in.between(16, 65536);
      break;
  }
  numeric::setUpStringStorage(bytes);
  return fuzzing::errorOf([&] {
    const int count = in.below(8);
    for (int i = 0; i < count; ++i) {
      const int length = in.flag() ? in.below(40) : in.below(4000);
      std::string value(static_cast<std::size_t>(length), static_cast<char>('a' + i));
      if (!value.empty()) value[0] = static_cast<char>(i);
      numeric::StringVariable v;
      numeric::assignString(v, numeric::literalString(value));
      if (in.below(3) == 0) {
        numeric::assignString(v, numeric::literalString(""));  // a hole
        value.clear();
      }
      strings.variables.push_back(v);
      strings.values.push_back(value);
    }
    const int temporaries = in.below(8) == 0 ? in.below(21) : 0;
    for (int i = 0; i < temporaries; ++i)
      numeric::makeTemporary(static_cast<std::uint16_t>(in.below(8)));
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What decides most comes first: an input cut short keeps it.
  Input in(data, size);
  fuzzing::startInMode12();
  const std::uint8_t setup = in.byte();
  Palette palette;
  for (int& c : palette) c = in.below(16);
  const std::int16_t paintArgument = colorArgument(in, palette);
  const std::int16_t borderArgument = in.flag() ? colorArgument(in, palette) : -1;
  if (setup & 8) display::state.foregroundColor = static_cast<display::ColorIndex>(in.below(16));

  display::Viewport& v = display::state.viewport;
  switch (setup & 7) {
    case 0:
      break;  // the whole screen
    case 1: {
      // Any viewport.
      v.xMin = static_cast<std::int16_t>(in.below(640));
      v.xMax = static_cast<std::int16_t>(in.between(v.xMin, 639));
      v.yMin = static_cast<std::int16_t>(in.below(480));
      v.yMax = static_cast<std::int16_t>(in.between(v.yMin, 479));
      break;
    }
    default: {
      // A small one, often against an edge of the screen, where the fills stay quick.
      const int width = in.between(1, 200), height = in.between(1, 120);
      const int left = in.flag() ? in.below(641 - width) : (in.flag() ? 0 : 640 - width);
      const int top = in.flag() ? in.below(481 - height) : (in.flag() ? 0 : 480 - height);
      v = display::Viewport{static_cast<std::int16_t>(left),
                            static_cast<std::int16_t>(left + width - 1),
                            static_cast<std::int16_t>(top),
                            static_cast<std::int16_t>(top + height - 1),
                            0,
                            0};
      break;
    }
  }
  const Box clip = fuzzing::viewportBox();
  const fuzzing::Point start = in.below(8) != 0 ? fuzzing::point(in, clip.xMin - 1, clip.xMax + 1,
                                                                 clip.yMin - 1, clip.yMax + 1)
                                                : fuzzing::point(in, -4, 643, -4, 483);

  Strings strings;
  if (fillStorage(in, strings) != 0) return 0;  // the storage was too small for the strings
  drawScreen(in, palette, platform::pc.vga.planes);

  static Planes before;
  before = platform::pc.vga.planes;
  const Area beforeArea(before, clip);
  Area model = beforeArea;
  const std::size_t freeBytes = numeric::freeStringBytes();
  const int temporaries = numeric::temporaryCount();

  // The model's outcome.
  const fuzzing::ModelPoint at = fuzzing::resolveModel(start);
  const int paint = colorRule(paintArgument, display::state.foregroundColor);
  const int border = borderArgument == -1 ? paint : colorRule(borderArgument, paint);
  int error = 0;
  if (at.overflow) {
    error = runtime::kOverflow;
  } else if (temporaries >= 20) {
    error = runtime::kStringFormulaTooComplex;
  } else if (freeBytes < 27) {
    error = runtime::kOutOfMemory;
  } else if (clip.contains(at.x, at.y)) {
    try {
      ModelFill(model, paint, border, (freeBytes - 11) / 9).run(at.x, at.y);
    } catch (const ModelFill::OutOfMemory&) {
      error = runtime::kOutOfMemory;
    }
  }

  fuzzing::handFirst(start);
  const int got = fuzzing::runKeeping([&] { drawing::paintRegion(paintArgument, borderArgument); });
  require(got == error, "paintRegion raises the error the rules give, when they give it");
  const Planes& after = fuzzing::aftermath().planes;
  require(!fuzzing::changedOutside(before, after, clip),
          "the fill never paints outside the viewport");
  const Area afterArea(after, clip);
  require(afterArea == model, "the fill paints the pixels of the scan-line fill of the rules");
  const bool completed = got == 0 && !at.overflow && clip.contains(at.x, at.y);
  checkPaintedPixels(beforeArea, afterArea, paint, border,
                     completed ? &floodRegion(beforeArea, at.x, at.y, border) : nullptr);
  if (!at.overflow) {
    const display::GraphicsCursor c = fuzzing::aftermath().display.graphicsCursor;
    require(c.x == at.x && c.y == at.y, "the graphics cursor is the start point");
  }
  if (got == 0) {
    for (std::size_t i = 0; i < strings.variables.size(); ++i) {
      const auto bytes = numeric::stringBytes(strings.variables[i].value());
      require(std::string(bytes.begin(), bytes.end()) == strings.values[i],
              "the strings keep their values through the compaction");
    }
    require(numeric::freeStringBytes() == freeBytes, "the borrowed block stays free");
  }
  return 0;
}
