#include "drawing/circle.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "display/point_handover.h"
#include "display/raster_surface.h"
#include "drawing/detail/circle_arc.h"
#include "drawing/detail/clip_box.h"
#include "drawing/detail/outline_rows.h"
#include "drawing/detail/plane_words.h"
#include "drawing/detail/radius_line.h"
#include "errors/run_time_errors.h"
#include "numeric/arithmetic_dispatch.h"
#include "numeric/rounding.h"
#include "platform/pc.h"

namespace drawing {
namespace {

constexpr int kFullAspect = 256;  // 1.0 in 256ths
constexpr int kLargestRadius = 32767;
constexpr numeric::Single kFullTurn = 6.2831855f;  // the Single nearest 2 pi

[[noreturn]] void illegalFunctionCall() {
  errors::raiseRunTimeError(errors::kIllegalFunctionCall);
}

struct Outline {
  int cx, cy;
  int r;
  int aspect;           // a, in 256ths
  bool scalesVertical;  // a scales the vertical radius
};

// v * a / 256 with halves rounded up; v itself when a = 256.
int scaled(int v, int aspect) {
  return (v * aspect + 128) >> 8;
}

struct Offset {
  int dx, dy;
};

// The eight images of the octant point (x, y), in the order they are drawn.
std::array<Offset, 8> images(int x, int y, const Outline& o) {
  const int sx = scaled(x, o.aspect);
  const int sy = scaled(y, o.aspect);
  if (o.scalesVertical) {
    return {{{y, -sx}, {-x, -sy}, {-y, sx}, {x, sy}, {x, -sy}, {-y, -sx}, {-x, sy}, {y, sx}}};
  }
  return {{{sy, -x}, {-sx, -y}, {-sy, x}, {sx, y}, {sx, -y}, {-sy, -x}, {-sx, y}, {sy, x}}};
}

// The perimeter positions of those images, for arcs.
std::array<std::int64_t, 8> positions(int x, std::int64_t octant) {
  return {x,
          2 * octant + x,
          4 * octant + x,
          6 * octant + x,
          2 * octant - x,
          4 * octant - x,
          6 * octant - x,
          8 * octant - x};
}

template <bool kTestEachPoint>
void drawFullOutline(const Outline& o, const ClipBox& clip) {
  traceOctant(o.r, [&](int x, int y) {
    for (const Offset& offset : images(x, y, o)) {
      const int px = o.cx + offset.dx;
      const int py = o.cy + offset.dy;
      if (!kTestEachPoint || clip.contains(px, py)) display::writePixel(px, py);
    }
  });
}

// A whole outline of the default aspect lying inside the screen, at most kLargestWordRadius:
// each row's pixels go into the four planes as one masked word each, two planes at a time.
void drawOutlineRows(int cx, int cy, int r) {
  namespace words = planeWords;
  const words::WordPlace place = words::wordPlace(cx - r, 2 * r + 1);
  const std::uint64_t* const rows = &kOutlineRows.rows[firstOutlineRow(r)];
  const unsigned c = display::state.drawColor;
  const words::PlanePair fillLow = {words::spread(c & 1), words::spread((c >> 1) & 1)};
  const words::PlanePair fillHigh = {words::spread((c >> 2) & 1), words::spread((c >> 3) & 1)};
  auto& planes = platform::pc.vga.planes;
  int offset = (cy - r) * platform::Vga::kBytesPerPlaneRow + place.byte;
  for (int dy = -r; dy <= r; ++dy, offset += platform::Vga::kBytesPerPlaneRow) {
    const std::uint64_t mask = words::inByteOrder(rows[dy < 0 ? -dy : dy] >> place.shift);
    std::uint8_t* const out0 = planes[0].data() + offset;
    std::uint8_t* const out1 = planes[1].data() + offset;
    std::uint8_t* const out2 = planes[2].data() + offset;
    std::uint8_t* const out3 = planes[3].data() + offset;
    const words::PlanePair low = words::loadPair(out0, out1);
    const words::PlanePair high = words::loadPair(out2, out3);
    words::storePair(out0, out1, low ^ ((low ^ fillLow) & mask));
    words::storePair(out2, out3, high ^ ((high ^ fillHigh) & mask));
  }
}

void drawArc(const Outline& o, const ArcLimits& arc, const ClipBox& clip) {
  // When both ends share one position, a single line serves both.
  const bool lineAtStart = arc.startLine || (arc.endLine && arc.end == arc.start);
  const bool lineAtEnd = arc.endLine && arc.end != arc.start;
  bool startLineDrawn = false;
  bool endLineDrawn = false;
  traceOctant(o.r, [&](int x, int y) {
    const std::array<Offset, 8> offsets = images(x, y, o);
    const std::array<std::int64_t, 8> at = positions(x, arc.octantLength);
    for (int i = 0; i < 8; ++i) {
      if (!arc.covers(at[i])) continue;
      const int px = o.cx + offsets[i].dx;
      const int py = o.cy + offsets[i].dy;
      bool* lineDrawn = nullptr;
      if (lineAtStart && at[i] == arc.start) {
        lineDrawn = &startLineDrawn;
      } else if (lineAtEnd && at[i] == arc.end) {
        lineDrawn = &endLineDrawn;
      }
      if (lineDrawn == nullptr) {
        if (clip.contains(px, py)) display::writePixel(px, py);
      } else if (!*lineDrawn) {
        // The first point at a line's position becomes the line; later ones there are dropped.
        drawRadiusLine(o.cx, o.cy, px, py, clip);
        *lineDrawn = true;
      }
    }
  });
}

// The recorded angles as perimeter positions; a negative angle asks for a radius line.
ArcLimits arcLimits(const display::CircleOptions& options, int r) {
  const auto magnitude = [](numeric::Single angle) {
    const numeric::Single m = std::fabs(angle);
    if (!(m <= kFullTurn)) illegalFunctionCall();
    return m;
  };
  const numeric::Single startMagnitude = options.startGiven ? magnitude(options.startAngle) : 0;
  const numeric::Single endMagnitude = options.endGiven ? magnitude(options.endAngle) : 0;
  return numeric::withArithmetic([&](auto tag) {
    using R = decltype(tag);
    ArcLimits arc;
    arc.octantLength = octantLength<R>(r);
    if (options.startGiven) {
      arc.start = anglePosition<R>(startMagnitude, r, arc.octantLength);
      arc.startLine = options.startAngle < 0;
    }
    if (options.endGiven) {
      arc.end = anglePosition<R>(endMagnitude, r, arc.octantLength);
      arc.endLine = options.endAngle < 0;
    }
    return arc;
  });
}

}  // namespace

void drawCircle(numeric::Single radius, std::int16_t color) {
  const display::ResolvedPoint centre = display::resolveFirstPoint();
  if (color < -1) illegalFunctionCall();
  if (std::signbit(radius)) illegalFunctionCall();
  const std::int32_t r = numeric::roundSingleToInt32(radius);  // error 6 for NaN and infinity
  if (r > kLargestRadius) errors::raiseRunTimeError(errors::kOverflow);

  const display::CircleOptions& options = display::state.circleOptions;
  Outline o{centre.x, centre.y, r, kFullAspect, false};
  if (options.aspectGiven) {
    o.aspect = options.aspect;
    o.scalesVertical = options.scalesVertical;
  } else {
    const int* factors = display::currentMode().aspectFactors;
    o.scalesVertical = factors[0] < kFullAspect;
    o.aspect = o.scalesVertical ? factors[0] : factors[1];
  }
  display::selectDrawColor(color);

  const int radiusAcross = o.scalesVertical ? r : scaled(r, o.aspect);
  const int radiusDown = o.scalesVertical ? scaled(r, o.aspect) : r;
  const ClipBox clip = viewportClip();
  const bool wholeOutlineInside = o.cx - radiusAcross >= clip.xMin &&
                                  o.cx + radiusAcross <= clip.xMax &&
                                  o.cy - radiusDown >= clip.yMin && o.cy + radiusDown <= clip.yMax;

  // Every point of an outline, and of a line from its centre, lies in the box of its radii.
  platform::pc.vga.noteDrawn(
      std::max(clip.xMin, o.cx - radiusAcross), std::max(clip.yMin, o.cy - radiusDown),
      std::min(clip.xMax, o.cx + radiusAcross), std::min(clip.yMax, o.cy + radiusDown));
  if (options.startGiven || options.endGiven) {
    drawArc(o, arcLimits(options, r), clip);
  } else if (wholeOutlineInside && o.aspect == kFullAspect && r <= kLargestWordRadius) {
    drawOutlineRows(o.cx, o.cy, r);
  } else if (wholeOutlineInside) {
    drawFullOutline<false>(o, clip);
  } else {
    drawFullOutline<true>(o, clip);
  }
  display::clearCircleOptions();
}

void setCircleStart(numeric::Single angle) {
  display::state.circleOptions.startGiven = true;
  display::state.circleOptions.startAngle = angle;
}

void setCircleEnd(numeric::Single angle) {
  display::state.circleOptions.endGiven = true;
  display::state.circleOptions.endAngle = angle;
}

void setCircleAspect(numeric::Single aspect) {
  // A negative aspect (or NaN) has no meaning for an outline: refused.
  if (!(aspect >= 0)) illegalFunctionCall();
  display::CircleOptions& options = display::state.circleOptions;
  numeric::withArithmetic([&](auto tag) {
    using R = decltype(tag);
    const R value = R::fromSingle(aspect);
    const R full = R::fromInteger(kFullAspect);
    // Above 1 the outline is taller than wide: the horizontal radius shrinks instead.
    options.scalesVertical = value <= R::fromInteger(1);
    options.aspect =
        static_cast<int>(roundToInt64(options.scalesVertical ? full * value : full / value));
  });
  options.aspectGiven = true;
}

}  // namespace drawing
