/*
 * Turns a picture into the escape sequences that update a grid of character cells. draw() has
 * prepare() bring the sampling tables up to date, selects the cells to redo, renders each with
 * cellPixels() and packs them into strips for libchafa, whose answers cellOf() reads into fresh_.
 * emit() then compares fresh_ with shown_, the record of what was last sent, and writes the
 * differences. An empty shown_ makes the next draw() redo the whole grid.
 */
#include "host/terminal/terminal_symbols.h"

#include <algorithm>

namespace host {
namespace {

// The cells libchafa picks at once: strips of them, side by side, the widest that is filled
// (libchafa picks every cell of a strip, filled or not).
constexpr int kStripWidths[] = {64, 16, 4, 1};
// The pixel buffer is sized from the first width, so that one must be the widest; the last must be
// 1, or the search in draw() would run past the array when few cells are left.
constexpr int kStripCells = kStripWidths[0];
constexpr int kCellPixels = CHAFA_SYMBOL_WIDTH_PIXELS;  // 8 x 8

// The caller owns the canvas returned and must unref it; the config and symbol map are released
// here.
ChafaCanvas* newCanvas(ChafaCanvasMode colours, int columns, int rows) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  // The screen has sixteen flat colours: nothing to smooth or to spread.
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  // Preprocessing would also alter the colours by what else is on the canvas, and a cell could
  // then come out differently by its neighbours in a strip.
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_canvas_mode(config, colours);
  chafa_canvas_config_set_geometry(config, columns, rows);
  // A third less time for each picture than libchafa's usual care, and as good a look on flat
  // colours.
  chafa_canvas_config_set_work_factor(config, 0.2f);
  // Blocks and spaces: one cell each in every terminal's font.
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_symbol_map_unref(symbols);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  return canvas;
}

}  // namespace

// strips_ follows the order of kStripWidths, so one index serves both. No reference to `info` is
// taken, so it must outlive this object.
SymbolCells::SymbolCells(ChafaTermInfo* info, ChafaCanvasMode colours)
    : info_(info), colours_(colours) {
  for (const int width : kStripWidths) strips_.push_back(newCanvas(colours_, width, 1));
  stripPixels_.assign(static_cast<std::size_t>(kStripCells) * kCellPixels * kCellPixels * 4, 0);
}

SymbolCells::~SymbolCells() {
  for (ChafaCanvas* strip : strips_) chafa_canvas_unref(strip);
}

// Works in whole numbers so that the weights of each output pixel add up exactly to the picture's
// size. With 10 picture pixels over 1 cell (8 output pixels), output pixel 0 covers [0, 10): 8
// units of picture pixel 0 and 2 of pixel 1.
SymbolCells::Taps SymbolCells::tapsFor(int pictureSize, int cells) {
  // Pixel o of `out` covers [o * size, (o + 1) * size) in units of 1 / out of the picture's
  // pixels; the picture's pixel s covers [s * out, (s + 1) * out).
  const std::int64_t size = pictureSize, out = static_cast<std::int64_t>(cells) * kCellPixels;
  Taps taps;
  for (std::int64_t o = 0; o < out; ++o) {
    const std::int64_t from = o * size, to = (o + 1) * size;
    // `to` is exclusive, hence the - 1: without it an output pixel ending on a boundary would take
    // in a picture pixel of no overlap, past the picture's end for the last one.
    const auto first = static_cast<int>(from / out), last = static_cast<int>((to - 1) / out);
    taps.first.push_back(first);
    taps.count.push_back(last - first + 1);
    taps.weightsAt.push_back(static_cast<int>(taps.weights.size()));
    for (int s = first; s <= last; ++s) {
      const std::int64_t overlap = std::min(to, (s + 1) * out) - std::max(from, s * out);
      taps.weights.push_back(static_cast<std::uint32_t>(overlap));
    }
  }
  // Neighbouring cells may share a picture pixel: 5 pixels over 2 cells give [0, 3) and [2, 5), so
  // a change in pixel 2 redoes both.
  for (int cell = 0; cell < cells; ++cell) {
    const std::size_t firstPixel = static_cast<std::size_t>(cell) * kCellPixels;
    const std::size_t lastPixel = firstPixel + kCellPixels - 1;
    taps.cellFrom.push_back(taps.first[firstPixel]);
    taps.cellTo.push_back(taps.first[lastPixel] + taps.count[lastPixel]);
  }
  return taps;
}

void SymbolCells::prepare(const PictureLayout& layout, int width, int height) {
  if (layout == layout_ && width == width_ && height == height_) return;
  layout_ = layout;
  width_ = width;
  height_ = height;
  across_ = tapsFor(width, layout.columns);
  down_ = tapsFor(height, layout.rows);
  // The old cells belong to another grid or scale, so none may be compared with the new ones.
  shown_.clear();
}

// Writes one cell as 8 x 8 RGBA pixels, each the mean of the picture pixels under it, weighted by
// the product of the two axes' overlaps. `stride` is in bytes, and prepare() must have run for
// this picture's size.
void SymbolCells::cellPixels(const IndexedImage& picture, int column, int row, std::uint8_t* rgba,
                             int stride) const {
  // The weights of a pixel add up to width x height: at most 640 x 480 x 255 in the sums.
  const std::uint32_t total =
      static_cast<std::uint32_t>(width_) * static_cast<std::uint32_t>(height_);
  for (int py = 0; py < kCellPixels; ++py) {
    const std::size_t oy = static_cast<std::size_t>(row) * kCellPixels + py;
    std::uint8_t* out = rgba + static_cast<std::size_t>(py) * stride;
    for (int px = 0; px < kCellPixels; ++px) {
      const std::size_t ox = static_cast<std::size_t>(column) * kCellPixels + px;
      std::uint32_t sum[3] = {0, 0, 0};
      for (int ty = 0; ty < down_.count[oy]; ++ty) {
        const std::uint32_t wy = down_.weights[static_cast<std::size_t>(down_.weightsAt[oy] + ty)];
        const std::uint8_t* line =
            &picture.pixels[static_cast<std::size_t>(down_.first[oy] + ty) * picture.width];
        for (int tx = 0; tx < across_.count[ox]; ++tx) {
          const std::uint32_t w =
              wy * across_.weights[static_cast<std::size_t>(across_.weightsAt[ox] + tx)];
          const Rgb8 c = picture.palette[line[across_.first[ox] + tx] & 0x0F];
          sum[0] += w * c.red;
          sum[1] += w * c.green;
          sum[2] += w * c.blue;
        }
      }
      // Adding half the total rounds to the nearest value instead of down.
      for (int c = 0; c < 3; ++c)
        out[4 * px + c] = static_cast<std::uint8_t>((sum[c] + total / 2) / total);
      out[4 * px + 3] = 0xFF;
    }
  }
}

SymbolCells::Cell SymbolCells::cellOf(ChafaCanvas* canvas, int x, int y) const {
  Cell cell;
  cell.character = chafa_canvas_get_char_at(canvas, x, y);
  // Without colours both stay at -1 in every cell, so comparing cells comes down to the character.
  if (colours_ != CHAFA_CANVAS_MODE_FGBG && colours_ != CHAFA_CANVAS_MODE_FGBG_BGFG) {
    if (colours_ == CHAFA_CANVAS_MODE_TRUECOLOR) {
      chafa_canvas_get_colors_at(canvas, x, y, &cell.foreground, &cell.background);
    } else {
      chafa_canvas_get_raw_colors_at(canvas, x, y, &cell.foreground, &cell.background);
    }
    // libchafa gives -1 for a transparent colour; 0 takes its place, as emit() cuts these values
    // down to bytes.
    cell.foreground = std::max(cell.foreground, 0);
    cell.background = std::max(cell.background, 0);
  }
  return cell;
}

std::string SymbolCells::draw(const PictureChanges& changes, const PictureLayout& layout) {
  const IndexedImage& picture = changes.picture();
  prepare(layout, picture.width, picture.height);
  const std::size_t count = static_cast<std::size_t>(layout.columns) * layout.rows;
  const bool everything = shown_.size() != count;
  // A default cell has character 0, which is neither a block nor a space, so emit() finds every
  // cell different.
  if (everything) shown_.assign(count, Cell{});
  // Only the picked entries are written below; the others may be stale, and emit() does not read
  // them.
  fresh_.resize(count);

  // The cells whose part of the picture changed, row by row.
  std::vector<int> picked;
  for (int y = 0; y < layout.rows; ++y) {
    for (int x = 0; x < layout.columns; ++x) {
      if (everything || changes.changedIn(across_.cellFrom[static_cast<std::size_t>(x)],
                                          down_.cellFrom[static_cast<std::size_t>(y)],
                                          across_.cellTo[static_cast<std::size_t>(x)],
                                          down_.cellTo[static_cast<std::size_t>(y)])) {
        // Indices go in ascending, which lets emit() write neighbours without moving the cursor.
        picked.push_back(y * layout.columns + x);
      }
    }
  }
  // The row length of the widest strip, used for narrower ones too, which fill just the left part
  // of the buffer.
  const int stride = kStripCells * kCellPixels * 4;
  for (std::size_t from = 0; from < picked.size();) {
    const std::size_t left = picked.size() - from;
    // Takes the widest strip that can be filled: 90 cells go as 64, 16, 4, 4, 1 and 1.
    std::size_t which = 0;
    while (static_cast<std::size_t>(kStripWidths[which]) > left) ++which;
    const auto n = static_cast<std::size_t>(kStripWidths[which]);
    // Cells side by side in a strip need not be neighbours in the picture.
    for (std::size_t i = 0; i < n; ++i) {
      const int cell = picked[from + i];
      cellPixels(picture, cell % layout.columns, cell / layout.columns,
                 &stripPixels_[i * kCellPixels * 4], stride);
    }
    ChafaCanvas* strip = strips_[which];
    chafa_canvas_draw_all_pixels(strip, CHAFA_PIXEL_RGBA8_UNASSOCIATED, stripPixels_.data(),
                                 static_cast<int>(n) * kCellPixels, kCellPixels, stride);
    for (std::size_t i = 0; i < n; ++i) {
      fresh_[static_cast<std::size_t>(picked[from + i])] = cellOf(strip, static_cast<int>(i), 0);
    }
    from += n;
  }
  return emit(picked, layout);
}

// shown_ is updated as the bytes are made, not when they arrive: if they are dropped, forget()
// must be called before the next draw().
std::string SymbolCells::emit(const std::vector<int>& cells, const PictureLayout& layout) {
  const bool direct = colours_ == CHAFA_CANVAS_MODE_TRUECOLOR;
  const bool coloured =
      colours_ != CHAFA_CANVAS_MODE_FGBG && colours_ != CHAFA_CANVAS_MODE_FGBG_BGFG;
  std::string out;
  char sequence[CHAFA_TERM_SEQ_LENGTH_MAX];
  // libchafa returns the end of what it wrote and adds no terminating null, so the length comes
  // from `end`.
  const auto put = [&](char* end) { out.append(sequence, end); };
  int cursor = -1;                       // the cell the cursor is at, -1 unknown
  int foreground = -2, background = -2;  // the colours last set, -2 none yet
  for (const int index : cells) {
    const Cell& cell = fresh_[static_cast<std::size_t>(index)];
    Cell& shown = shown_[static_cast<std::size_t>(index)];
    if (cell == shown) continue;
    shown = cell;
    const int x = index % layout.columns, y = index / layout.columns;
    // Skipped cells leave `cursor` behind: if 5, 6 and 8 of a row differ, there is a move before 5
    // and before 8, but none before 6.
    if (cursor != index) {
      put(chafa_term_info_emit_cursor_to_pos(info_, sequence, static_cast<guint>(layout.column + x),
                                             static_cast<guint>(layout.row + y)));
    }
    if (coloured && (cell.foreground != foreground || cell.background != background)) {
      foreground = cell.foreground;
      background = cell.background;
      // Direct colours are packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7;
      // in the indexed modes the value is the palette index itself.
      const auto fg = static_cast<std::uint32_t>(foreground);
      const auto bg = static_cast<std::uint32_t>(background);
      if (direct) {
        put(chafa_term_info_emit_set_color_fgbg_direct(
            info_, sequence, static_cast<guint8>(fg >> 16), static_cast<guint8>(fg >> 8),
            static_cast<guint8>(fg), static_cast<guint8>(bg >> 16), static_cast<guint8>(bg >> 8),
            static_cast<guint8>(bg)));
      } else if (colours_ == CHAFA_CANVAS_MODE_INDEXED_16) {
        put(chafa_term_info_emit_set_color_fgbg_16(info_, sequence, static_cast<guint8>(fg),
                                                   static_cast<guint8>(bg)));
      } else {
        put(chafa_term_info_emit_set_color_fgbg_256(info_, sequence, static_cast<guint8>(fg),
                                                    static_cast<guint8>(bg)));
      }
    }
    char utf8[8];
    out.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(cell.character, utf8)));
    // The cursor stands after it, unless that is past the row's end.
    cursor = x + 1 < layout.columns ? index + 1 : -1;
  }
  // Keeps the last colours from leaking into later output, and is why each call starts with no
  // colours known.
  if (!out.empty()) put(chafa_term_info_emit_reset_attributes(info_, sequence));
  return out;
}

// Leaves fresh_ alone, but shares prepare() with draw(): another layout or picture size here
// empties shown_.
std::vector<SymbolCells::Cell> SymbolCells::wholeCanvasCells(const IndexedImage& picture,
                                                             const PictureLayout& layout) {
  prepare(layout, picture.width, picture.height);
  const int width = layout.columns * kCellPixels, height = layout.rows * kCellPixels;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < layout.rows; ++y) {
    for (int x = 0; x < layout.columns; ++x) {
      // The offset of the cell's top left pixel: with 80 columns, column 1 of row 2 starts at (2 *
      // 8 * 640 + 8) * 4 = 40992.
      cellPixels(picture, x, y,
                 &rgba[(static_cast<std::size_t>(y) * kCellPixels * width + x * kCellPixels) * 4],
                 width * 4);
    }
  }
  ChafaCanvas* canvas = newCanvas(colours_, layout.columns, layout.rows);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width, height,
                               width * 4);
  std::vector<Cell> cells;
  for (int y = 0; y < layout.rows; ++y) {
    for (int x = 0; x < layout.columns; ++x) cells.push_back(cellOf(canvas, x, y));
  }
  chafa_canvas_unref(canvas);
  return cells;
}

}  // namespace host
