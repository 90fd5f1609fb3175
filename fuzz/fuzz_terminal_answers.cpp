// The terminal's answers as the host takes them, from any bytes: decoded, noted, and fed into
// the size the host lays the picture out in, for any size the terminal's own ioctl may tell.
// Every number is bounded before it is used: the layout stays inside the bounded terminal, a
// graphics picture is never larger than the screen's picture, character cells never more than
// their most, and the rectangles of changed cells cover the layout's grid and nothing else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/terminal/terminal_changes.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_queries.h"
#include "host/terminal/terminal_regions.h"
#include "host/terminal/terminal_sixel.h"

namespace {

using host::PictureLayout;
using host::PictureProtocol;
using host::TerminalClock;
using host::TerminalSize;

void require(bool condition, const char* rule) {
  if (!condition) {
    std::fprintf(stderr, "rule broken: %s\n", rule);
    std::abort();
  }
}

int takeInt(const std::uint8_t*& data, std::size_t& size) {
  std::int32_t value = 0;
  const std::size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

// A picture whose first row changed since the terminal showed it, the rest alike.
const host::PictureChanges& changes() {
  static const host::PictureChanges once = [] {
    host::IndexedImage picture;
    picture.width = 640;
    picture.height = 480;
    picture.pixels.assign(640 * 480, 0);
    host::PictureChanges c;
    c.take(picture);
    c.shown();
    for (int x = 0; x < 640; x += 50) picture.pixels[static_cast<std::size_t>(x)] = 9;
    c.take(picture);
    return c;
  }();
  return once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The ioctl's size first (any int, as a bug or a lie could give), then the answers' bytes.
  TerminalSize told;
  told.columns = takeInt(data, size);
  told.rows = takeInt(data, size);
  told.pixelWidth = takeInt(data, size);
  told.pixelHeight = takeInt(data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  host::TerminalDecoder decoder;
  const TerminalClock::time_point start{};
  decoder.feed(bytes, start);
  decoder.expire(start + host::kEscapeWait);
  host::TerminalProbe probe(host::TerminalMode::Auto, host::Multiplexer::None, false);
  probe.nextRound();
  for (const host::TerminalEvent& event : decoder.take()) {
    probe.answers.note(event);
    if (event.kind == host::TerminalEvent::Kind::DeviceAttributes) probe.nextRound();
  }

  const TerminalSize bounded = host::boundedSize(told);
  require(bounded.columns >= 0 && bounded.columns <= host::kMostColumns, "columns bounded");
  require(bounded.rows >= 0 && bounded.rows <= host::kMostRows, "rows bounded");
  const TerminalSize completed = probe.answers.completed(told);
  require(completed.columns == bounded.columns && completed.rows == bounded.rows,
          "the answers keep the cells");
  require(completed.pixelWidth >= 0 && completed.pixelHeight >= 0, "no pixels below nothing");
  require(static_cast<std::int64_t>(completed.pixelWidth) <=
              static_cast<std::int64_t>(completed.columns) * host::kMostCellPixels,
          "cells of the most pixels across");
  require(static_cast<std::int64_t>(completed.pixelHeight) <=
              static_cast<std::int64_t>(completed.rows) * host::kMostCellPixels,
          "cells of the most pixels down");

  for (const PictureProtocol protocol : {PictureProtocol::Symbols, PictureProtocol::Sixel,
                                         PictureProtocol::Kitty, PictureProtocol::ITerm2}) {
    for (const TerminalSize& s : {told, completed}) {
      const auto layout = host::layoutPicture(protocol, s, 640, 480);
      if (!layout) continue;
      const TerminalSize b = host::boundedSize(s);
      require(layout->column >= 0 && layout->row >= 0, "the layout starts inside");
      require(layout->columns >= 1 && layout->rows >= 1, "the layout covers cells");
      require(layout->column + layout->columns <= b.columns, "the layout ends inside, across");
      require(layout->row + layout->rows <= b.rows, "the layout ends inside, down");
      require(layout->cellWidth >= 1 && layout->cellWidth <= host::kMostCellPixels,
              "a cell's width bounded");
      require(layout->cellHeight >= 1 && layout->cellHeight <= host::kMostCellPixels,
              "a cell's height bounded");
      if (protocol == PictureProtocol::Symbols) {
        require(
            layout->columns <= host::kMostSymbolColumns && layout->rows <= host::kMostSymbolRows,
            "character cells bounded");
        continue;
      }
      require(layout->width >= 1 && layout->width <= 640, "a picture no wider than the screen's");
      require(layout->height >= 1 && layout->height <= 480,
              "a picture no higher than the screen's");
      require(static_cast<std::int64_t>(layout->columns) * layout->cellWidth >= layout->width &&
                  static_cast<std::int64_t>(layout->rows) * layout->cellHeight >= layout->height,
              "the cells hold the picture");
      if (protocol != PictureProtocol::Sixel) continue;
      // The grid of changed cells, from a buffer as large as the layout's cells.
      const std::vector<host::CellRect> rects =
          host::SixelPictures::changedRects(changes(), *layout);
      for (const host::CellRect& r : rects) {
        require(r.column >= 0 && r.row >= 0 && r.columns >= 1 && r.rows >= 1 &&
                    r.column + r.columns <= layout->columns && r.row + r.rows <= layout->rows,
                "a changed rectangle inside the grid");
      }
      require(!rects.empty() && rects.front().row == 0, "the first row's change is found");
    }
  }
  return 0;
}
