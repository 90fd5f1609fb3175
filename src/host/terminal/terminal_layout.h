#pragma once
#include <optional>

namespace host {

// How the picture reaches the terminal: coloured character cells, or one of the graphics
// protocols that draw pixels.
enum class PictureProtocol { Symbols, Sixel, Kitty, ITerm2 };

// The terminal's text area; a pixel size of 0 is unknown.
struct TerminalSize {
  int columns = 0, rows = 0;
  int pixelWidth = 0, pixelHeight = 0;
  bool operator==(const TerminalSize&) const = default;
};

// Where the picture goes and how large it is drawn.
struct PictureLayout {
  int column = 0, row = 0;    // its top left cell, from 0
  int columns = 0, rows = 0;  // the cells it covers
  // The graphics protocols: the cell's size in pixels, and the picture's (as large as the
  // screen's picture when oneToOne).
  int cellWidth = 0, cellHeight = 0;
  int width = 0, height = 0;
  bool oneToOne = false;
  bool operator==(const PictureLayout&) const = default;
};

// A terminal smaller than this shows nothing worth seeing.
inline constexpr int kFewestColumns = 8, kFewestRows = 4;

// The cell's size in pixels when the terminal does not say.
inline constexpr int kAssumedCellWidth = 10, kAssumedCellHeight = 20;

// The picture of `width` x `height` pixels in the terminal, centred: with a graphics protocol
// pixel for pixel when it fits (the last row stays free, so that drawing never scrolls the
// screen), else as large as fits; in character cells as large as fits, the cells' shape taken
// into account. nullopt when the terminal is too small to show it.
std::optional<PictureLayout> layoutPicture(PictureProtocol protocol, const TerminalSize& size,
                                           int width, int height);

}  // namespace host
