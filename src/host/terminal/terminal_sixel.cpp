#include "host/terminal/terminal_sixel.h"

#include <sixel.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace host {
namespace {

// Cells unchanged between two changed ones of a row that are sent with them rather than
// beginning another image (its header and colours cost about as much).
constexpr int kGapCells = 2;
// What an image's header and colours cost, in cells of the picture.
constexpr int kHeaderCells = 8;
// The images a terminal keeps (xterm's), all of which the start and the end replace.
constexpr int kImagesKept = 16;
// A one-pixel image, its unset pixels clear: what the end leaves in place of the kept images.
constexpr std::string_view kTinyImage = "\x1bP0;1q#0@\x1b\\";

int collectSixels(char* data, int size, void* output) {
  static_cast<std::string*>(output)->append(data, static_cast<std::size_t>(size));
  return 0;
}

std::string cursorTo(int column, int row) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// The picture's pixel that a pixel of the layout shows (nearest: no colour is made up).
int sourceOf(int at, int source, int shown) {
  return static_cast<int>(static_cast<std::int64_t>(at) * source / shown);
}

// Rows that the picture leaves free, two at least, as [top, bottom]; nullopt when there are
// none.
std::optional<std::pair<int, int>> freeRows(const PictureLayout& layout, const TerminalSize& size) {
  if (layout.row >= 2) return std::pair{0, layout.row - 1};
  const int below = layout.row + layout.rows;
  if (size.rows - below >= 2) return std::pair{below, size.rows - 1};
  return std::nullopt;
}

// Every kept image moved out of sight above the screen: the rows [top, bottom] scrolled up
// more than the screen's height, which moves only them on the screen.
std::string scrolledAway(int top, int bottom, int rows) {
  std::string out = "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r";
  const int height = bottom - top + 1;
  const std::string scroll = "\x1b[" + std::to_string(height) + "S";
  for (int moved = 0; moved <= rows; moved += height) out += scroll;
  return out + "\x1b[r";
}

}  // namespace

std::vector<CellRect> SixelPictures::changedRects(const PictureChanges& changes,
                                                  const PictureLayout& layout) {
  const IndexedImage& picture = changes.picture();
  std::vector<char> marked(static_cast<std::size_t>(layout.columns) * layout.rows, 0);
  for (int cy = 0; cy < layout.rows; ++cy) {
    const int y0 = cy * layout.cellHeight,
              y1 = std::min((cy + 1) * layout.cellHeight, layout.height);
    if (y1 <= y0) continue;
    const int sy0 = sourceOf(y0, picture.height, layout.height);
    const int sy1 = sourceOf(y1 - 1, picture.height, layout.height) + 1;
    for (int cx = 0; cx < layout.columns; ++cx) {
      const int x0 = cx * layout.cellWidth,
                x1 = std::min((cx + 1) * layout.cellWidth, layout.width);
      if (x1 <= x0) continue;
      const int sx0 = sourceOf(x0, picture.width, layout.width);
      const int sx1 = sourceOf(x1 - 1, picture.width, layout.width) + 1;
      marked[static_cast<std::size_t>(cy) * layout.columns + cx] =
          changes.changedIn(sx0, sy0, sx1, sy1) ? 1 : 0;
    }
  }
  return markedRects(marked, layout.columns, layout.rows, kGapCells);
}

std::string SixelPictures::sixelsOf(const IndexedImage& picture, const PictureLayout& layout,
                                    const CellRect& rect) const {
  const int x0 = rect.column * layout.cellWidth, y0 = rect.row * layout.cellHeight;
  const int x1 = std::min((rect.column + rect.columns) * layout.cellWidth, layout.width);
  const int y1 = std::min((rect.row + rect.rows) * layout.cellHeight, layout.height);
  const int width = x1 - x0, height = y1 - y0;
  if (width <= 0 || height <= 0) return {};
  // The colours the rectangle uses, and only those as the colour registers.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
  std::array<int, 16> registerOf;
  registerOf.fill(-1);
  std::vector<int> colours;
  for (int y = 0; y < height; ++y) {
    const int fromY = sourceOf(y0 + y, picture.height, layout.height);
    const std::uint8_t* line = &picture.pixels[static_cast<std::size_t>(fromY) * picture.width];
    for (int x = 0; x < width; ++x) {
      const int colour = line[sourceOf(x0 + x, picture.width, layout.width)] & 0x0F;
      if (registerOf[static_cast<std::size_t>(colour)] < 0) {
        registerOf[static_cast<std::size_t>(colour)] = static_cast<int>(colours.size());
        colours.push_back(colour);
      }
      pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<unsigned char>(registerOf[static_cast<std::size_t>(colour)]);
    }
  }
  // libsixel takes two colours at least.
  if (colours.size() < 2) colours.push_back(colours.front());
  std::vector<unsigned char> palette;
  for (const int colour : colours) {
    const Rgb8 c = picture.palette[static_cast<std::size_t>(colour)];
    palette.insert(palette.end(), {c.red, c.green, c.blue});
  }
  std::string out;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_SUCCEEDED(sixel_output_new(&output, collectSixels, &out, nullptr)) &&
      SIXEL_SUCCEEDED(sixel_dither_new(&dither, static_cast<int>(colours.size()), nullptr))) {
    sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
    // A sixth fewer bytes than its usual encoding, for little more time.
    sixel_output_set_encode_policy(output, SIXEL_ENCODEPOLICY_SIZE);
    sixel_dither_set_palette(dither, palette.data());
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    if (SIXEL_FAILED(sixel_encode(pixels.data(), width, height, 8, dither, output))) out.clear();
  }
  if (dither != nullptr) sixel_dither_unref(dither);
  if (output != nullptr) sixel_output_unref(output);
  if (out.empty()) return out;
  return cursorTo(layout.column + rect.column, layout.row + rect.row) + out;
}

std::string SixelPictures::draw(const PictureChanges& changes, const PictureLayout& layout,
                                const TerminalSize& size) {
  std::string out;
  const auto rows = freeRows(layout, size);
  if (!started_ && rows) {
    // Images that another program left (on the normal screen, say) would count among the
    // kept ones: images on the last row replace every one nearer the top, and go with the
    // first scroll. The pixel they leave is cleared.
    for (int i = 0; i < kImagesKept; ++i)
      out += cursorTo(0, size.rows - 1) + std::string(kTinyImage);
    out += cursorTo(0, size.rows - 1) + "\x1b[2K";
    imagesThisRound_ = kImagesPerRound;
  }
  started_ = true;
  const CellRect whole{0, 0, layout.columns, layout.rows};
  std::vector<CellRect> rects;
  if (!layout_ || !(*layout_ == layout) || changes.whole()) {
    rects = {whole};
  } else {
    rects = changedRects(changes, layout);
    if (rects.empty()) return out;
  }
  layout_ = layout;
  if (!rows) {
    // Nowhere to scroll the kept images out of sight: only a whole picture over them all is
    // sure to be seen whole.
    return out + sixelsOf(changes.picture(), layout, whole);
  }
  const int left = kImagesPerRound - imagesThisRound_;
  // An image more brings the next whole picture nearer: it costs a round's share of one, and
  // its header and colours (about as much as a few cells). Rectangles merge that cost less.
  const int cost = layout.columns * layout.rows / kImagesPerRound + kHeaderCells;
  rects = mergedRects(std::move(rects), cost, static_cast<std::size_t>(std::max(left, 1)));
  if (left == 0) {
    out += scrolledAway(rows->first, rows->second, size.rows);
    imagesThisRound_ = 0;
    rects = {whole};
  }
  for (const CellRect& rect : rects) {
    out += sixelsOf(changes.picture(), layout, rect);
    ++imagesThisRound_;
  }
  return out;
}

std::string SixelPictures::leaving() {
  std::string out = "\x1b[H\x1b[2J\x1b[9999S";
  for (int i = 0; i < kImagesKept; ++i) out += "\x1b[H" + std::string(kTinyImage);
  return out + "\x1b[9999S";
}

}  // namespace host
