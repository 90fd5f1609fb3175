#include "host/terminal/terminal_sixel.h"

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

// A pixel that the image leaves unset: the terminal shows what was there.
constexpr unsigned char kUnset = 0xFF;

// Sixels of `pixels` (`width` x `height` colour registers, or kUnset), the registers'
// colours first. libsixel's encoder (1.10) drops the last pixel of every run of a colour once
// a colour is transparent, and does not say that unset pixels are to be left as they are (P2
// = 1); its sizes are about these.
std::string encodedSixels(const std::vector<unsigned char>& pixels, int width, int height,
                          const std::vector<Rgb8>& registers, bool unset) {
  std::string out = unset ? "\x1bP0;1q" : "\x1bP0;0q";
  // Appended piece by piece: GCC 12 sees overlaps where strings are added up.
  const auto number = [&out](long value) { out += std::to_string(value); };
  const auto percent = [&number](std::uint8_t value) { number((value * 100 + 127) / 255); };
  out += "\"1;1;";
  number(width);
  out += ';';
  number(height);
  for (std::size_t i = 0; i < registers.size(); ++i) {
    out += '#';
    number(static_cast<long>(i));
    out += ";2;";
    percent(registers[i].red);
    out += ';';
    percent(registers[i].green);
    out += ';';
    percent(registers[i].blue);
  }
  const std::size_t count = registers.size();
  std::vector<unsigned char> bits(count * static_cast<std::size_t>(width));
  std::vector<int> last(count);  // each register's last column in the band, -1 none
  for (int top = 0; top < height; top += 6) {
    std::fill(bits.begin(), bits.end(), 0);
    std::fill(last.begin(), last.end(), -1);
    for (int row = 0; row < 6 && top + row < height; ++row) {
      const unsigned char* line = &pixels[static_cast<std::size_t>(top + row) * width];
      for (int x = 0; x < width; ++x) {
        if (line[x] == kUnset) continue;
        bits[line[x] * static_cast<std::size_t>(width) + x] |= static_cast<unsigned char>(1 << row);
        last[line[x]] = std::max(last[line[x]], x);
      }
    }
    bool first = true;
    for (std::size_t r = 0; r < count; ++r) {
      if (last[r] < 0) continue;
      if (!first) out += '$';  // back to the band's start for the next colour
      first = false;
      out += '#';
      number(static_cast<long>(r));
      const unsigned char* run = &bits[r * static_cast<std::size_t>(width)];
      for (int x = 0; x <= last[r];) {
        int end = x + 1;
        while (end <= last[r] && run[end] == run[x]) ++end;
        const char sixel = static_cast<char>(63 + run[x]);
        const int length = end - x;
        if (length > 3) {
          out += '!';
          number(length);
          out += sixel;
        } else {
          out.append(static_cast<std::size_t>(length), sixel);
        }
        x = end;
      }
    }
    if (top + 6 < height) out += '-';
  }
  return out + "\x1b\\";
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
                                    const CellRect& rect, const PictureChanges* changes) const {
  const int x0 = rect.column * layout.cellWidth, y0 = rect.row * layout.cellHeight;
  const int x1 = std::min((rect.column + rect.columns) * layout.cellWidth, layout.width);
  const int y1 = std::min((rect.row + rect.rows) * layout.cellHeight, layout.height);
  const int width = x1 - x0, height = y1 - y0;
  if (width <= 0 || height <= 0) return {};
  // The colours the rectangle uses, and only those as the colour registers; the pixels left
  // unset kUnset.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
  std::array<int, 16> registerOf;
  registerOf.fill(-1);
  std::vector<int> colours;
  bool unset = false;
  for (int y = 0; y < height; ++y) {
    const int fromY = sourceOf(y0 + y, picture.height, layout.height);
    const std::uint8_t* line = &picture.pixels[static_cast<std::size_t>(fromY) * picture.width];
    for (int x = 0; x < width; ++x) {
      const int fromX = sourceOf(x0 + x, picture.width, layout.width);
      unsigned char& pixel = pixels[static_cast<std::size_t>(y) * width + x];
      if (changes != nullptr && !changes->groupChanged(fromX, fromY)) {
        pixel = kUnset;
        unset = true;
        continue;
      }
      const int colour = line[fromX] & 0x0F;
      if (registerOf[static_cast<std::size_t>(colour)] < 0) {
        registerOf[static_cast<std::size_t>(colour)] = static_cast<int>(colours.size());
        colours.push_back(colour);
      }
      pixel = static_cast<unsigned char>(registerOf[static_cast<std::size_t>(colour)]);
    }
  }
  if (colours.empty()) return {};
  std::vector<Rgb8> registers;
  for (const int colour : colours)
    registers.push_back(picture.palette[static_cast<std::size_t>(colour)]);
  const std::string out = encodedSixels(pixels, width, height, registers, unset);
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
    return out + sixelsOf(changes.picture(), layout, whole, nullptr);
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
  // A whole picture leaves no pixel out: nothing under it is sure to be right.
  const bool leaveOut = keepsWhatIsUnder_ && !(rects.size() == 1 && rects[0] == whole);
  for (const CellRect& rect : rects) {
    const std::string sixels =
        sixelsOf(changes.picture(), layout, rect, leaveOut ? &changes : nullptr);
    if (sixels.empty()) continue;
    out += sixels;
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
