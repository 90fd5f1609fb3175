#include "host/terminal/terminal_kitty.h"

#include <glib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>

namespace host {
namespace {

// Kitty takes a command's data in pieces of at most 4096 bytes of base64.
constexpr std::size_t kPiece = 4096;
// Tiles unchanged between two changed ones of a row that go with them.
constexpr int kGapTiles = 2;
// What an edit more costs (its command, its PNG's header and palette), in tiles: rectangles
// merge while that adds fewer tiles; and at most this many edits at once, each of which has
// the terminal take the image again.
constexpr int kEditTiles = 6;
constexpr std::size_t kMostEdits = 24;

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

// Nothing here changes after setjmp but what libpng writes to.
bool writePng(const std::vector<png_color>& palette, const std::vector<png_bytep>& rows, int width,
              int height, int depth, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  // Flat colours compress well as runs, at the fastest level: more effort buys a fifth fewer
  // bytes for half as much time again.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string KittyImage::pngOf(const IndexedImage& picture, int x0, int y0, int x1, int y1) {
  const int width = x1 - x0, height = y1 - y0;
  std::array<int, 16> entryOf;
  entryOf.fill(-1);
  std::vector<png_color> palette;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* line =
        &picture.pixels[static_cast<std::size_t>(y0 + y) * picture.width + x0];
    for (int x = 0; x < width; ++x) {
      const int colour = line[x] & 0x0F;
      if (entryOf[static_cast<std::size_t>(colour)] < 0) {
        entryOf[static_cast<std::size_t>(colour)] = static_cast<int>(palette.size());
        const Rgb8 c = picture.palette[static_cast<std::size_t>(colour)];
        palette.push_back(png_color{c.red, c.green, c.blue});
      }
      indices[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>(entryOf[static_cast<std::size_t>(colour)]);
    }
  }
  // As few bits a pixel as the colours need, the rows packed before libpng takes them.
  const int depth = palette.size() <= 2 ? 1 : palette.size() <= 4 ? 2 : 4;
  const int perByte = 8 / depth;
  const std::size_t rowBytes = static_cast<std::size_t>((width + perByte - 1) / perByte);
  std::vector<std::uint8_t> packed(rowBytes * static_cast<std::size_t>(height), 0);
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = &packed[static_cast<std::size_t>(y) * rowBytes];
    rows[static_cast<std::size_t>(y)] = row;
    for (int x = 0; x < width; ++x) {
      const int shift = 8 - depth * (x % perByte + 1);
      row[static_cast<std::size_t>(x / perByte)] |=
          static_cast<std::uint8_t>(indices[static_cast<std::size_t>(y) * width + x] << shift);
    }
  }
  std::string out;
  return writePng(palette, rows, width, height, depth, out) ? out : std::string();
}

std::string KittyImage::command(std::string_view keys, const std::string& png) const {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  const std::string_view data(encoded);
  std::string out;
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(kPiece, data.size() - at);
    out += "\x1b_G";
    if (at == 0) {
      out += keys;
      out += ',';
    }
    out += at + length >= data.size() ? "m=0;" : "m=1;";
    out.append(data.substr(at, length));
    out += "\x1b\\";
    at += length;
  } while (at < data.size());
  g_free(encoded);
  return passedThrough(out, multiplexer_);
}

std::string KittyImage::draw(const PictureChanges& changes, const PictureLayout& layout) {
  const IndexedImage& picture = changes.picture();
  if (!layout_ || !(*layout_ == layout) || changes.whole()) {
    layout_ = layout;
    std::string keys = "a=T,f=100,i=" + std::to_string(kImageId) + ",p=1,q=2,C=1";
    if (!layout.oneToOne) {
      keys += ",c=" + std::to_string(layout.columns) + ",r=" + std::to_string(layout.rows);
    }
    return "\x1b[" + std::to_string(layout.row + 1) + ";" + std::to_string(layout.column + 1) +
           "H" + command(keys, pngOf(picture, 0, 0, picture.width, picture.height));
  }
  const int columns = (picture.width + kTile - 1) / kTile;
  const int rows = (picture.height + kTile - 1) / kTile;
  std::vector<char> marked(static_cast<std::size_t>(columns) * rows, 0);
  for (int ty = 0; ty < rows; ++ty) {
    for (int tx = 0; tx < columns; ++tx) {
      marked[static_cast<std::size_t>(ty) * columns + tx] =
          changes.changedIn(tx * kTile, ty * kTile, (tx + 1) * kTile, (ty + 1) * kTile) ? 1 : 0;
    }
  }
  const std::vector<CellRect> rects =
      mergedRects(markedRects(marked, columns, rows, kGapTiles), kEditTiles, kMostEdits);
  std::string out;
  for (const CellRect& rect : rects) {
    edit(picture, rect.column * kTile, rect.row * kTile,
         std::min((rect.column + rect.columns) * kTile, picture.width),
         std::min((rect.row + rect.rows) * kTile, picture.height), out);
  }
  return out;
}

void KittyImage::edit(const IndexedImage& picture, int x0, int y0, int x1, int y1,
                      std::string& out) const {
  const std::string png = pngOf(picture, x0, y0, x1, y1);
  // Kitty (0.26) takes the last piece of an edit sent in pieces for a new image: an edit goes
  // in one piece, its rectangle halved until it fits.
  if (png.size() > kPiece / 4 * 3 && (x1 - x0 > 1 || y1 - y0 > 1)) {
    if (x1 - x0 >= y1 - y0) {
      const int middle = (x0 + x1) / 2;
      edit(picture, x0, y0, middle, y1, out);
      edit(picture, middle, y0, x1, y1, out);
    } else {
      const int middle = (y0 + y1) / 2;
      edit(picture, x0, y0, x1, middle, out);
      edit(picture, x0, middle, x1, y1, out);
    }
    return;
  }
  out += command("a=f,r=1,f=100,i=" + std::to_string(kImageId) +
                     ",q=2,X=1,x=" + std::to_string(x0) + ",y=" + std::to_string(y0),
                 png);
}

std::string KittyImage::leaving() const {
  return passedThrough("\x1b_Ga=d,d=I,i=" + std::to_string(kImageId) + ",q=2\x1b\\", multiplexer_);
}

}  // namespace host
