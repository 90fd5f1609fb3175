/*
 * Works out the cells a picture covers and its centred position, keeping no state between calls.
 * The cell's pixel size is settled first, since both paths depend on it. Symbols are fitted in
 * whole cells; the graphics protocols are fitted in pixels, then rounded up to cells.
 */
#include "host/terminal/terminal_layout.h"

#include <algorithm>

namespace host {
namespace {

// Rounds up, so a partly covered cell counts: 401 pixels in cells of 20 take 21.
int cellsFor(int pixels, int cell) {
  return (pixels + cell - 1) / cell;
}

}  // namespace

std::optional<PictureLayout> layoutPicture(PictureProtocol protocol, const TerminalSize& size,
                                           int width, int height) {
  if (size.columns < kFewestColumns || size.rows < kFewestRows || width <= 0 || height <= 0) {
    return std::nullopt;
  }
  PictureLayout layout;
  // Fewer pixels than cells would make a cell size of 0, and later divisions fail.
  const bool pixelsKnown = size.pixelWidth >= size.columns && size.pixelHeight >= size.rows;
  layout.cellWidth = pixelsKnown ? size.pixelWidth / size.columns : kAssumedCellWidth;
  layout.cellHeight = pixelsKnown ? size.pixelHeight / size.rows : kAssumedCellHeight;

  if (protocol == PictureProtocol::Symbols) {
    // A cell is cellWidth wide and cellHeight high: the picture's rows of cells for its width.
    const double cellsHighPerCellWide = static_cast<double>(height) * layout.cellWidth /
                                        (static_cast<double>(width) * layout.cellHeight);
    layout.columns = size.columns;
    // For 640x400 in 80x24 cells of 10x20, the ratio 0.3125 gives 25 rows, too many; 24 rows then
    // give 77 columns.
    layout.rows = static_cast<int>(layout.columns * cellsHighPerCellWide + 0.5);
    if (layout.rows > size.rows) {
      layout.rows = size.rows;
      layout.columns = static_cast<int>(layout.rows / cellsHighPerCellWide + 0.5);
    }
    // An extremely narrow or flat picture can round to 0 cells.
    layout.columns = std::clamp(layout.columns, 1, size.columns);
    layout.rows = std::max(layout.rows, 1);
    layout.column = (size.columns - layout.columns) / 2;
    layout.row = (size.rows - layout.rows) / 2;
    return layout;
  }

  const long usableWidth = static_cast<long>(size.columns) * layout.cellWidth;
  const long usableHeight = static_cast<long>(size.rows - 1) * layout.cellHeight;
  if (width <= usableWidth && height <= usableHeight) {
    layout.width = width;
    layout.height = height;
    layout.oneToOne = true;
  } else if (usableWidth * height <= usableHeight * width) {
    layout.width = static_cast<int>(usableWidth);
    layout.height = static_cast<int>(usableWidth * height / width);
  } else {
    layout.height = static_cast<int>(usableHeight);
    layout.width = static_cast<int>(usableHeight * width / height);
  }
  // Scaling truncates: 10000x5 fitted to 800 wide has height 0.
  if (layout.width < 1 || layout.height < 1) return std::nullopt;
  layout.columns = cellsFor(layout.width, layout.cellWidth);
  layout.rows = cellsFor(layout.height, layout.cellHeight);
  layout.column = (size.columns - layout.columns) / 2;
  layout.row = (size.rows - 1 - layout.rows) / 2;
  return layout;
}

}  // namespace host
