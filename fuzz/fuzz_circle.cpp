// drawCircle with any radius, colour and centre, with and without start and end angles (arcs,
// radius lines) and aspects, on either arithmetic, over a random screen and viewport. Checked
// against the outline worked out pixel by pixel as the rules describe it: the error raised
// (and then nothing drawn), the pixels drawn and their colour, nothing changed outside the
// viewport, the graphics cursor at the centre and the options cleared afterwards.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "circle_model.h"
#include "display/raster_surface.h"
#include "display/screen_mode.h"
#include "drawing/circle.h"
#include "errors/run_time_errors.h"
#include "fuzzing.h"
#include "numeric/hardware_extended_real.h"
#include "numeric/numeric_state.h"
#include "numeric/string_value.h"
#include "numeric/trigonometry.h"

namespace {

using fuzzing::Box;
using fuzzing::Input;
using fuzzing::Planes;
using fuzzing::require;

float singleFromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

float radiusArgument(Input& in) {
  static constexpr float kFractions[] = {0.0f, 0.5f, 0.4f, 0.6f, 0.25f, 0.75f, 0.49999997f, 0.5f};
  int whole = 0;
  switch (in.below(8)) {
    case 0:
      return singleFromBits(in.take<std::uint32_t>());  // NaNs, infinities, -0 and the rest
    case 1:
      whole = in.between(0, 32767);
      break;
    case 2:
      whole = in.between(32760, 32770);
      break;
    case 3:
      whole = in.between(0, 700);
      break;
    case 4:
      whole = -in.below(12);
      return static_cast<float>(whole) - kFractions[in.below(8)];
    default:
      whole = in.below(40);
      break;
  }
  return static_cast<float>(whole) + kFractions[in.below(8)];
}

float angleArgument(Input& in) {
  static constexpr float kEdges[] = {0.0f,       -0.0f,       6.2831855f, -6.2831855f,
                                     6.2831860f, -6.2831860f, 3.1415927f, -3.1415927f,
                                     1.5707964f, -1.5707964f, 0.7853982f, -0.7853982f,
                                     4.712389f,  -4.712389f,  1e-30f,     -1e-30f};
  switch (in.below(8)) {
    case 0:
      return singleFromBits(in.take<std::uint32_t>());
    case 1:
      return kEdges[in.below(16)];
    default:
      return static_cast<float>(in.take<std::int16_t>()) / 5000.0f;  // -6.55 to 6.55
  }
}

float aspectArgument(Input& in) {
  static constexpr float kEdges[] = {0.0f,   1.0f,   0.5f,   2.0f,  1.0f / 256, 255.5f / 256,
                                     256.0f, 512.0f, 1e-40f, 3e38f, -0.0f,      -1.0f};
  switch (in.below(8)) {
    case 0:
      return singleFromBits(in.take<std::uint32_t>());
    case 1:
      return kEdges[in.below(12)];
    default:
      return static_cast<float>(in.take<std::uint16_t>()) / 8192.0f;  // 0 to 8
  }
}

std::int16_t colorArgument(Input& in) {
  switch (in.below(8)) {
    case 0:
      return -1;
    case 1:
      return in.take<std::int16_t>();
    case 2:
      return static_cast<std::int16_t>(in.between(-3, 300));
    default:
      return static_cast<std::int16_t>(in.below(16));
  }
}

// What one drawCircle call is given.
struct Call {
  fuzzing::Point centre;
  float radius;
  std::int16_t color;
  bool startGiven = false, endGiven = false, aspectGiven = false;
  float startAngle = 0, endAngle = 0, aspect = 1;
  bool optionsBeforeCentre = false;  // recorded before the centre: lost
};

// The outline as the rules describe it.
struct Outline {
  int error = 0;
  int color = 0;
  int cx = 0, cy = 0;
  std::vector<std::pair<int, int>> points;  // drawn unless outside the viewport
  struct Line {
    int x0, y0, x1, y1;
  };
  std::vector<Line> lines;
};

using Hard = numeric::HardwareExtendedReal;

std::int64_t nearest(long double v) {
  return static_cast<std::int64_t>(std::nearbyintl(v));
}

// The perimeter position of an angle's magnitude (every step in extended precision).
std::int64_t position(float magnitude, int r, std::int64_t octant) {
  const long double angle = magnitude;
  const auto n = static_cast<std::int64_t>(angle * static_cast<long double>(1.2732395f));
  const std::int64_t m = n + 1;
  const std::int64_t base = 2 * octant * (m / 2);
  const Hard h{angle};
  const long double t = (m / 2) % 2 == 0 ? numeric::sine(h).value : numeric::cosine(h).value;
  const long double offset = static_cast<long double>(r) * std::fabs(t);
  return nearest(m % 2 == 1 ? static_cast<long double>(base) + offset
                            : static_cast<long double>(base) - offset);
}

using testing_support::imageInOctant;
using testing_support::octantPoints;
using testing_support::Offset;

Outline model(const Call& call, int aspectFromRecording, bool verticalFromRecording,
              const fuzzing::ModelPoint& centre) {
  Outline o;
  o.cx = centre.x;
  o.cy = centre.y;
  if (call.color < -1 || std::signbit(call.radius)) {
    o.error = errors::kIllegalFunctionCall;
    return o;
  }
  if (!(call.radius >= -2147483648.0f && call.radius < 2147483648.0f)) {
    o.error = errors::kOverflow;
    return o;
  }
  const auto r64 = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(call.radius)));
  if (r64 > 32767) {
    o.error = errors::kOverflow;
    return o;
  }
  const int r = static_cast<int>(r64);
  const bool options = !call.optionsBeforeCentre;
  const bool aspectGiven = options && call.aspectGiven;
  const int a = aspectGiven ? aspectFromRecording : 256;
  const bool vertical = aspectGiven ? verticalFromRecording : false;
  o.color = call.color == -1 ? display::state.foregroundColor
                             : ((call.color & 0xFF) > 15 ? 15 : (call.color & 0xFF));
  const bool startGiven = options && call.startGiven;
  const bool endGiven = options && call.endGiven;
  const float full = 6.2831855f;
  if ((startGiven && !(std::fabs(call.startAngle) <= full)) ||
      (endGiven && !(std::fabs(call.endAngle) <= full))) {
    o.error = errors::kIllegalFunctionCall;
    return o;
  }
  const std::int64_t octantLength = nearest(static_cast<long double>(r) * 0.70710677f);
  const std::int64_t start = startGiven ? position(std::fabs(call.startAngle), r, octantLength) : 0;
  const std::int64_t end = endGiven ? position(std::fabs(call.endAngle), r, octantLength)
                                    : std::numeric_limits<std::int64_t>::max();
  const bool arc = startGiven || endGiven;
  const bool startLine = startGiven && call.startAngle < 0;
  const bool endLine = endGiven && call.endAngle < 0;
  const bool lineAtStart = startLine || (endLine && end == start);
  const bool lineAtEnd = endLine && end != start;
  bool startDrawn = false, endDrawn = false;
  // The scaled offset s(v) = (v * a + 128) div 256 of a magnitude, with the offset's sign.
  const auto scaled = [a](int v) { return v < 0 ? -((-v * a + 128) / 256) : (v * a + 128) / 256; };
  const std::vector<std::pair<int, int>> octant = octantPoints(r);
  o.points.reserve(8 * octant.size());
  for (const auto& [x, y] : octant) {
    // The even octants first, then the odd ones: the order in which the images are emitted.
    for (const int k : {0, 2, 4, 6, 1, 3, 5, 7}) {
      const Offset unscaled = imageInOctant(x, y, k);
      const int dx = vertical ? unscaled.dx : scaled(unscaled.dx);
      const int dy = vertical ? scaled(unscaled.dy) : unscaled.dy;
      const int px = o.cx + dx, py = o.cy + dy;
      if (arc) {
        // Along the perimeter, an even octant runs away from its start at angle k * 45 degrees,
        // an odd one towards its end.
        const std::int64_t p = k % 2 == 0 ? k * octantLength + x : (k + 1) * octantLength - x;
        const bool covered = end >= start ? start <= p && p <= end : p <= end || p >= start;
        if (!covered) continue;
        bool* drawn = nullptr;
        if (lineAtStart && p == start) {
          drawn = &startDrawn;
        } else if (lineAtEnd && p == end) {
          drawn = &endDrawn;
        }
        if (drawn != nullptr) {
          if (!*drawn) o.lines.push_back({o.cx, o.cy, px, py});
          *drawn = true;
          continue;
        }
      }
      o.points.push_back({px, py});
    }
  }
  return o;
}

// The pixels of a radius line: ends ordered by x; the longer extent leads, one pixel a step,
// the error deciding when the other coordinate moves towards the far end.
template <class Plot>
void linePixels(int x0, int y0, int x1, int y1, Plot&& plot) {
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int dx = x1 - x0, dy = std::abs(y1 - y0);
  if (dx == 0) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) plot(x0, y);
    return;
  }
  const bool steep = dy >= dx;
  if (steep && y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int major = steep ? dy : dx, minor = steep ? dx : dy;
  const int minorStep = steep ? (x1 >= x0 ? 1 : -1) : (y1 >= y0 ? 1 : -1);
  int error = 4 * minor - major;
  int m = steep ? x0 : y0;
  for (int i = 0; i <= major; ++i) {
    if (steep) {
      plot(m, y0 + i);
    } else {
      plot(x0 + i, m);
    }
    if (error < 0) {
      error += 4 * minor;
    } else {
      error += 4 * (minor - major);
      m += minorStep;
    }
  }
}

// The aspect as setCircleAspect records it: error 5 for a negative value or a NaN; above 1 it
// shrinks the horizontal radius by 256 / v, else the vertical one by 256 * v.
int recordedAspect(float v, bool& vertical) {
  vertical = v <= 1.0f;
  const long double value = v;
  return static_cast<int>(nearest(vertical ? 256.0L * value : 256.0L / value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  testing_support::powerOnReportingToStream(testing_support::freshQuietHost());
  numeric::setUpStringStorage(testing_support::kFullStringStorage);
  const std::uint8_t setup = in.byte();
  const bool textScreen = (setup & 0x30) == 0x30;
  if (!textScreen) display::setScreenMode(display::ArgumentList{12});
  if (setup & 1) numeric::state.arithmetic = numeric::ArithmeticPath::Software;
  if (setup & 2) display::state.foregroundColor = static_cast<display::ColorIndex>(in.below(16));
  if (setup & 4) {
    display::Viewport& v = display::state.viewport;
    v.xMin = static_cast<std::int16_t>(in.below(640));
    v.xMax = static_cast<std::int16_t>(in.between(v.xMin, 639));
    v.yMin = static_cast<std::int16_t>(in.below(480));
    v.yMax = static_cast<std::int16_t>(in.between(v.yMin, 479));
  }
  fuzzing::Noise noise(in.take<std::uint32_t>());
  for (auto& plane : platform::pc.vga.planes) {
    fuzzing::fillWithNoise(noise, plane.data(), platform::Vga::kPlaneBytes);
  }
  const Box clip = fuzzing::viewportBox();

  static Planes before, expected;
  for (int call = 0; call < 3; ++call) {
    Call c;
    c.radius = radiusArgument(in);
    c.color = colorArgument(in);
    c.centre = in.below(4) == 0 ? fuzzing::point(in, -700, 1340, -700, 1180)
                                : fuzzing::point(in, -20, 660, -20, 500);
    const std::uint8_t options = in.byte();
    c.startGiven = options & 1;
    c.endGiven = options & 2;
    c.aspectGiven = options & 4;
    c.optionsBeforeCentre = (options & 0x18) == 0x18;
    if (c.startGiven) c.startAngle = angleArgument(in);
    if (c.endGiven) c.endAngle = angleArgument(in);
    if (c.aspectGiven) c.aspect = aspectArgument(in);

    before = platform::pc.vga.planes;
    const display::GraphicsCursor cursorBefore = display::state.graphicsCursor;
    const fuzzing::ModelPoint centre = fuzzing::resolveModel(c.centre);
    bool vertical = true;
    int aspect = 256;
    const bool aspectRefused = c.aspectGiven && !(c.aspect >= 0);
    if (c.aspectGiven && !aspectRefused) aspect = recordedAspect(c.aspect, vertical);

    const auto record = [&] {
      if (c.startGiven) drawing::setCircleStart(c.startAngle);
      if (c.endGiven) drawing::setCircleEnd(c.endAngle);
      if (c.aspectGiven) drawing::setCircleAspect(c.aspect);
    };
    const int got = fuzzing::runKeeping([&] {
      if (c.optionsBeforeCentre) record();
      fuzzing::handFirst(c.centre);
      if (!c.optionsBeforeCentre) record();
      drawing::drawCircle(c.radius, c.color);
    });

    // The model, in the order the errors arise: a refused aspect when it is recorded, then
    // the centre's conversion, the text screen, and drawCircle's own tests.
    Outline o;
    if (aspectRefused) {
      o.error = errors::kIllegalFunctionCall;
    } else if (centre.overflow) {
      o.error = errors::kOverflow;
    } else if (textScreen) {
      o.error = errors::kIllegalFunctionCall;
    } else {
      o = model(c, aspect, vertical, centre);
    }
    require(got == o.error, "drawCircle raises the error the rules give");
    const Planes& after = fuzzing::aftermath().planes;
    require(!fuzzing::changedOutside(before, after, clip), "nothing outside the viewport changes");
    const display::GraphicsCursor cursor = fuzzing::aftermath().display.graphicsCursor;
    if (aspectRefused || centre.overflow) {
      require(cursor.x == cursorBefore.x && cursor.y == cursorBefore.y,
              "a centre not yet resolved leaves the cursor");
    } else {
      require(cursor.x == centre.x && cursor.y == centre.y, "the cursor is the centre");
    }
    if (got != 0) {
      require(after == before, "an outline that raises an error draws nothing");
      return 0;
    }

    expected = before;
    for (const auto& [x, y] : o.points) {
      if (clip.contains(x, y)) fuzzing::setPixelOf(expected, x, y, o.color);
    }
    bool linesInside = true;
    for (const auto& line : o.lines) {
      linesInside &= clip.contains(line.x0, line.y0) && clip.contains(line.x1, line.y1);
      linePixels(line.x0, line.y0, line.x1, line.y1, [&](int x, int y) {
        if (clip.contains(x, y)) fuzzing::setPixelOf(expected, x, y, o.color);
      });
    }
    if (after == expected) {
      // As the rules describe it.
    } else if (linesInside) {
      fuzzing::broken("the outline is drawn as the rules describe it");
    } else {
      // Where a radius line crosses the viewport's edge, how it is clipped is open: inside the
      // lines' boxes a pixel keeps its colour or takes the outline's.
      for (int y = clip.yMin; y <= clip.yMax; ++y) {
        for (int x = clip.xMin; x <= clip.xMax; ++x) {
          const int now = fuzzing::pixelOf(after, x, y);
          if (now == fuzzing::pixelOf(expected, x, y)) continue;
          bool inLineBox = false;
          for (const auto& l : o.lines) {
            inLineBox |= std::min(l.x0, l.x1) <= x && x <= std::max(l.x0, l.x1) &&
                         std::min(l.y0, l.y1) <= y && y <= std::max(l.y0, l.y1);
          }
          require(inLineBox && (now == o.color || now == fuzzing::pixelOf(before, x, y)),
                  "the outline is drawn as the rules describe it");
        }
      }
    }
    const display::CircleOptions& left = display::state.circleOptions;
    require(!left.startGiven && !left.endGiven && !left.aspectGiven,
            "the options apply to one outline only");
  }
  return 0;
}
