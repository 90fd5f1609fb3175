#pragma once
#include <chafa.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/terminal_changes.h"
#include "host/terminal/terminal_layout.h"

namespace host {

// The picture in coloured character cells, which libchafa picks (a block or a space, and two
// colours). Each cell is libchafa's 8 x 8 pixels, made here from the part of the picture it
// covers (the mean of what it covers, in whole fractions of the picture's pixels), so that a
// cell depends on its own part alone: only the cells whose part changed are picked again, and
// of those only the ones that come out otherwise are sent.
class SymbolCells {
 public:
  // `info` is the terminal's sequences, `colours` the colours it shows; both stay libchafa's.
  SymbolCells(ChafaTermInfo* info, ChafaCanvasMode colours);
  ~SymbolCells();
  SymbolCells(const SymbolCells&) = delete;
  SymbolCells& operator=(const SymbolCells&) = delete;

  // The bytes that bring the terminal's cells at `layout` from what they show to the picture.
  std::string draw(const PictureChanges& changes, const PictureLayout& layout);
  // The screen was cleared: every cell is sent next time.
  void forget() { shown_.clear(); }

  // A cell as the terminal shows it.
  struct Cell {
    std::uint32_t character = 0;
    int foreground = -1, background = -1;
    bool operator==(const Cell&) const = default;
  };
  // The cells of `picture` at `layout` as draw() picks them, row by row, in one pass: how
  // they come out when none is picked apart from the others (tests).
  std::vector<Cell> wholeCanvasCells(const IndexedImage& picture, const PictureLayout& layout);

 private:
  // The picture's pixels that one of libchafa's pixels covers along one axis, and how much of
  // each (in units that add up to the picture's size along it).
  struct Taps {
    std::vector<int> first, count, weightsAt;
    std::vector<std::uint32_t> weights;
    // The picture's pixels that cell n covers, [from, to).
    std::vector<int> cellFrom, cellTo;
  };
  static Taps tapsFor(int pictureSize, int cells);
  void prepare(const PictureLayout& layout, int width, int height);
  void cellPixels(const IndexedImage& picture, int column, int row, std::uint8_t* rgba,
                  int stride) const;
  Cell cellOf(ChafaCanvas* canvas, int x, int y) const;
  std::string emit(const std::vector<int>& cells, const PictureLayout& layout);

  ChafaTermInfo* info_;
  ChafaCanvasMode colours_;
  std::vector<ChafaCanvas*> strips_;
  PictureLayout layout_{};
  int width_ = 0, height_ = 0;
  Taps across_, down_;
  std::vector<Cell> shown_, fresh_;
  std::vector<std::uint8_t> stripPixels_;
};

}  // namespace host
