#include "host/terminal/terminal_layout.h"

#include <algorithm>
#include <cstdint>

namespace host {
namespace {

// Rounds up, so a partly covered cell counts: 401 pixels in cells of 20 take 21.
int cellsFor(int pixels, int cell) {
  return (pixels + cell - 1) / cell;
}

// Whether `pixels` across `cells` gives cells of a size a terminal can have.
bool saneCells(int pixels, int cells) {
  return cells > 0 && pixels >= cells &&
         static_cast<std::int64_t>(pixels) <= static_cast<std::int64_t>(cells) * kMostCellPixels;
}

}  // namespace

TerminalSize boundedSize(const TerminalSize& size) {
  TerminalSize bounded;
  bounded.columns = std::clamp(size.columns, 0, kMostColumns);
  bounded.rows = std::clamp(size.rows, 0, kMostRows);
  // The pixels belong to the size told: a clamped count of cells keeps the cell's size.
  if (saneCells(size.pixelWidth, size.columns) && saneCells(size.pixelHeight, size.rows)) {
    bounded.pixelWidth = size.pixelWidth / size.columns * bounded.columns;
    bounded.pixelHeight = size.pixelHeight / size.rows * bounded.rows;
  }
  return bounded;
}

std::optional<PictureLayout> layoutPicture(PictureProtocol protocol, const TerminalSize& told,
                                           int width, int height) {
  const TerminalSize size = boundedSize(told);
  if (size.columns < kFewestColumns || size.rows < kFewestRows || width <= 0 || height <= 0) {
    return std::nullopt;
  }
  PictureLayout layout;
  const bool pixelsKnown = size.pixelWidth > 0 && size.pixelHeight > 0;
  layout.cellWidth = pixelsKnown ? size.pixelWidth / size.columns : kAssumedCellWidth;
  layout.cellHeight = pixelsKnown ? size.pixelHeight / size.rows : kAssumedCellHeight;

  if (protocol == PictureProtocol::Symbols) {
    const int columns = std::min(size.columns, kMostSymbolColumns);
    const int rows = std::min(size.rows, kMostSymbolRows);
    // A cell is cellWidth wide and cellHeight high: the picture's rows of cells for its width.
    const double cellsHighPerCellWide = static_cast<double>(height) * layout.cellWidth /
                                        (static_cast<double>(width) * layout.cellHeight);
    // In doubles until it is bounded: a picture of any shape gives a number of cells.
    const double wantedRows = columns * cellsHighPerCellWide + 0.5;
    if (wantedRows >= rows + 1.0) {
      layout.rows = rows;
      layout.columns =
          static_cast<int>(std::min<double>(rows / cellsHighPerCellWide + 0.5, columns));
    } else {
      layout.columns = columns;
      layout.rows = static_cast<int>(wantedRows);
    }
    layout.columns = std::clamp(layout.columns, 1, columns);
    layout.rows = std::clamp(layout.rows, 1, rows);
    layout.column = (size.columns - layout.columns) / 2;
    layout.row = (size.rows - layout.rows) / 2;
    return layout;
  }

  // Every product in 64 bits: a picture and a terminal of any bounded size fit in them.
  const std::int64_t usableWidth = static_cast<std::int64_t>(size.columns) * layout.cellWidth;
  std::int64_t usableHeight = static_cast<std::int64_t>(size.rows - 1) * layout.cellHeight;
  const bool fits = width <= usableWidth && height <= usableHeight;
  // Drawn smaller, sixels leave a second row free: the rows where the terminal's kept images
  // are scrolled out of sight (SixelPictures).
  if (!fits && protocol == PictureProtocol::Sixel) {
    usableHeight = static_cast<std::int64_t>(size.rows - 2) * layout.cellHeight;
  }
  if (fits) {
    layout.width = width;
    layout.height = height;
    layout.oneToOne = true;
  } else if (usableWidth * height <= usableHeight * width) {
    // Narrower than the picture: the width is the terminal's, less than the picture's.
    layout.width = static_cast<int>(usableWidth);
    layout.height = static_cast<int>(usableWidth * height / width);
  } else {
    layout.height = static_cast<int>(usableHeight);
    layout.width = static_cast<int>(usableHeight * width / height);
  }
  if (layout.width < 1 || layout.height < 1) return std::nullopt;
  layout.columns = cellsFor(layout.width, layout.cellWidth);
  layout.rows = cellsFor(layout.height, layout.cellHeight);
  layout.column = (size.columns - layout.columns) / 2;
  layout.row = (size.rows - 1 - layout.rows) / 2;
  return layout;
}

std::vector<std::string> tooSmallLines(int columns, int rows) {
  columns = std::clamp(columns, 0, kMostColumns);
  rows = std::clamp(rows, 0, kMostRows);
  if (columns == 0 || rows == 0) return {};
  const std::string least = std::to_string(kFewestColumns) + " x " + std::to_string(kFewestRows);
  const std::string sayings[] = {
      "smear: make the terminal larger (at least " + least + ")",
      "smear: too small, at least " + least,
      "too small, at least " + least,
      "too small: " + least,
      least,
      std::to_string(kFewestColumns) + "x" + std::to_string(kFewestRows),
  };
  std::vector<std::string> lines;
  for (const std::string& saying : sayings) {
    lines.clear();
    std::string line;
    std::size_t at = 0;
    while (at < saying.size()) {
      const std::size_t end = std::min(saying.find(' ', at), saying.size());
      std::string word = saying.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.size() + 1 + word.size() <= static_cast<std::size_t>(columns)) {
        line += ' ' + word;
        continue;
      }
      if (!line.empty()) lines.push_back(line);
      for (line.clear(); word.size() > static_cast<std::size_t>(columns);) {
        lines.push_back(word.substr(0, static_cast<std::size_t>(columns)));
        word.erase(0, static_cast<std::size_t>(columns));
      }
      line = word;
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() <= static_cast<std::size_t>(rows)) return lines;
  }
  lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

}  // namespace host
