// paintRegion and its tiled form paintTile from any point over random screens (noise of a few
// colours, lines, rectangles), with a random viewport and random free space in the string
// storage, and for paintTile any tile and background. Checked against the scan-line fill run
// pixel by pixel exactly as the rules describe it (the same pixels, the same moment of "Out of
// memory" when the queue is full, the tile's refusals), and against rules that need no model:
// nothing outside the viewport and no border pixel changes, every changed pixel takes the paint
// colour (the tile's colour at its place), and with the paint colour as border a completed fill
// paints exactly the pixels a plain 4-connected flood fill reaches. The strings keep their
// values through the compaction.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/raster_surface.h"
#include "drawing/paint.h"
#include "errors/run_time_errors.h"
#include "fuzzing.h"
#include "numeric/string_value.h"
#include "paint_model.h"

namespace {

using fuzzing::Area;
using fuzzing::Box;
using fuzzing::Input;
using fuzzing::Planes;
using fuzzing::require;

using ModelFill = testing_support::PaintModel<Area>;
using Tile = testing_support::PaintTile;
using testing_support::floodRegion;

// Rules that need no model: a pixel that changed was not a border pixel and now has the paint
// colour (the tile's at its place); a completed fill paints only pixels a plain flood fill
// reaches, and with the paint colour as border all of them.
void checkPaintedPixels(const Area& before, const Area& after, int paint, int border,
                        const Tile* tile, const std::vector<std::uint8_t>* region) {
  const Box& box = before.box();
  const int width = box.xMax - box.xMin + 1;
  const std::uint8_t* old = &before.at(box.xMin, box.yMin);
  const std::uint8_t* now = &after.at(box.xMin, box.yMin);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool painted = old[i] != now[i];
    if (painted) {
      require(old[i] != border, "the fill never paints a border pixel");
      if (tile) {
        const int x = box.xMin + static_cast<int>(i) % width;
        const int y = box.yMin + static_cast<int>(i) / width;
        require(now[i] == tile->colourAt(x, y % static_cast<int>(tile->rows.size())),
                "the tiled fill paints the tile fixed to the screen");
      } else {
        require(now[i] == paint, "the fill paints in the paint colour");
      }
    }
    if (region == nullptr) continue;
    const bool reached = (*region)[i];
    if (painted) require(reached, "only pixels connected to the start are painted");
    if (tile == nullptr && paint == border && reached) {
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
      bytes = testing_support::kFullStringStorage;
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

// The tiled form's strings, with the tile the rules make of them.
struct TileArguments {
  std::string tile;
  std::optional<std::string> background;
  bool asVariables = false;  // in the string storage, where the compaction moves them
};

TileArguments tileArguments(Input& in, const Palette& palette) {
  TileArguments a;
  std::size_t length = 0;
  switch (in.below(8)) {
    case 0:
      length = 0;
      break;
    case 1:
      length = 256 + in.below(4);
      break;
    case 2:
      length = 255;
      break;
    case 3:
      length = 4 * in.between(1, 64);
      break;
    default:
      length = in.between(1, 16);
      break;
  }
  // Rows of a few kinds, so that rows repeat and meet the background row: one colour of the
  // picture across the row, or any bytes.
  std::array<std::array<std::uint8_t, 4>, 4> kinds{};
  for (auto& kind : kinds) {
    const bool plain = in.flag();
    const int color = palette[in.below(4)];
    for (int k = 0; k < 4; ++k) kind[k] = plain ? ((color >> k) & 1 ? 0xFF : 0) : in.byte();
  }
  int kind = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (i % 4 == 0) kind = in.below(4);
    a.tile += static_cast<char>(kinds[kind][i % 4]);
  }
  switch (in.below(5)) {
    case 0:
    case 1:
      break;   // none
    case 2: {  // one of the kinds, maybe cut short or with more bytes after it
      const auto& row = kinds[in.below(4)];
      a.background = std::string(row.begin(), row.begin() + in.between(1, 4));
      if (in.below(4) == 0) a.background->append(in.below(252), 'x');
      break;
    }
    case 3:
      a.background = std::string(in.flag() ? 0 : 256, '\0');
      break;
    default:
      a.background = std::string(in.between(1, 8), static_cast<char>(in.byte()));
      break;
  }
  a.asVariables = in.flag();
  return a;
}

// The tile of the rules; false when the strings are refused (error 5).
bool tileOf(const TileArguments& a, Tile& tile) {
  if (a.tile.empty() || a.tile.size() > 255) return false;
  tile.rows.assign((a.tile.size() + 3) / 4, {});
  for (std::size_t i = 0; i < a.tile.size(); ++i) {
    tile.rows[i / 4][i % 4] = static_cast<std::uint8_t>(a.tile[i]);
  }
  if (!a.background) return true;
  if (a.background->empty() || a.background->size() > 255) return false;
  tile.background.emplace();
  for (std::size_t i = 0; i < 4 && i < a.background->size(); ++i) {
    (*tile.background)[i] = static_cast<std::uint8_t>((*a.background)[i]);
  }
  const int n = static_cast<int>(tile.rows.size());
  for (int r = 0; r < n; ++r) {
    if (tile.likeBackground(r) && tile.likeBackground((r + 1) % n) &&
        tile.likeBackground((r + 2) % n)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What decides most comes first: an input cut short keeps it.
  Input in(data, size);
  testing_support::startInMode12(testing_support::freshQuietHost());
  const std::uint8_t setup = in.byte();
  Palette palette;
  for (int& c : palette) c = in.below(16);
  const std::int16_t paintArgument = colorArgument(in, palette);
  const std::int16_t borderArgument = in.flag() ? colorArgument(in, palette) : -1;
  if (setup & 8) display::state.foregroundColor = static_cast<display::ColorIndex>(in.below(16));
  const bool tiled = (setup & 16) != 0;
  TileArguments tileStrings;
  if (tiled) tileStrings = tileArguments(in, palette);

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
  numeric::StringValue tileValue = numeric::literalString(tileStrings.tile);
  std::optional<numeric::StringValue> backgroundValue;
  if (tileStrings.background) backgroundValue = numeric::literalString(*tileStrings.background);
  if (tiled && tileStrings.asVariables) {
    numeric::StringVariable tileVariable, backgroundVariable;
    const int error = fuzzing::errorOf([&] {
      numeric::assignString(tileVariable, tileValue);
      if (backgroundValue) numeric::assignString(backgroundVariable, *backgroundValue);
    });
    if (error != 0) return 0;  // no room for them
    tileValue = tileVariable.value();
    if (backgroundValue) backgroundValue = backgroundVariable.value();
    strings.variables.push_back(tileVariable);
    strings.values.push_back(tileStrings.tile);
    if (backgroundValue) {
      strings.variables.push_back(backgroundVariable);
      strings.values.push_back(*tileStrings.background);
    }
  }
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
  // The tiled form's border of -1 is the foregroundColor.
  const int border = tiled ? colorRule(borderArgument, display::state.foregroundColor)
                     : borderArgument == -1 ? paint
                                            : colorRule(borderArgument, paint);
  Tile tile;
  int error = 0;
  if (at.overflow) {
    error = errors::kOverflow;
  } else if (temporaries >= 20) {
    error = errors::kStringFormulaTooComplex;
  } else if (freeBytes < 27) {
    error = errors::kOutOfMemory;
  } else if (clip.contains(at.x, at.y)) {
    if (tiled && !tileOf(tileStrings, tile)) {
      error = errors::kIllegalFunctionCall;
    } else {
      try {
        const std::size_t capacity = (freeBytes - 11) / 9;
        if (tiled) {
          ModelFill(model, tile, border, clip, capacity).run(at.x, at.y);
        } else {
          ModelFill(model, paint, border, clip, capacity).run(at.x, at.y);
        }
      } catch (const ModelFill::QueueFull&) {
        error = errors::kOutOfMemory;
      } catch (const ModelFill::Endless&) {
        // A tiled fill may cycle for ever with its queue bounded: the tile's own border pixels
        // and the rows that always count as changed undo and redo one another. The rules have
        // it so, and the system would loop as long; such an input has nothing to compare.
        if (tiled) return 0;
        fuzzing::broken("a fill of one colour either ends or fills its queue");
      }
    }
  }

  fuzzing::handFirst(start);
  const int got = fuzzing::runKeeping([&] {
    if (tiled) {
      drawing::paintTile(tileValue, borderArgument, backgroundValue);
    } else {
      drawing::paintRegion(paintArgument, borderArgument);
    }
  });
  require(got == error, "the fill raises the error the rules give, when they give it");
  const Planes& after = fuzzing::aftermath().planes;
  require(!fuzzing::changedOutside(before, after, clip),
          "the fill never paints outside the viewport");
  const Area afterArea(after, clip);
  require(afterArea == model, "the fill paints the pixels of the scan-line fill of the rules");
  const bool completed = got == 0 && !at.overflow && clip.contains(at.x, at.y);
  checkPaintedPixels(beforeArea, afterArea, paint, border, tile.rows.empty() ? nullptr : &tile,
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
