#pragma once
#include <optional>
#include <string>
#include <vector>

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

// What a terminal can be, at most: a size told beyond it is taken as this much (cells) or as
// unknown (a cell's pixels), whoever told it. A window of 16 K pixels has no more than 4096
// cells of 4 pixels in a row; no font has cells of more than 512 pixels.
inline constexpr int kMostColumns = 4096, kMostRows = 4096;
inline constexpr int kMostCellPixels = 512;

// Character cells beyond this show no more of a 640 x 480 picture (a cell shows 8 x 8 of what
// it covers): a larger terminal shows it this large, centred.
inline constexpr int kMostSymbolColumns = 320, kMostSymbolRows = 240;

// The size within the bounds above: cells clamped, a pixel size that gives cells of no
// pixels or of more than kMostCellPixels taken as unknown.
TerminalSize boundedSize(const TerminalSize& size);

// The picture of `width` x `height` pixels in the terminal, centred: with a graphics protocol
// pixel for pixel when it fits (the last row stays free, so that drawing never scrolls the
// screen), else as large as fits (sixels leaving two rows free); in character cells as large as
// fits, the cells' shape taken into account. nullopt when the terminal is too small to show it. Any
// size is taken: it is bounded first, and a graphics picture is never larger than `width` x
// `height`.
std::optional<PictureLayout> layoutPicture(PictureProtocol protocol, const TerminalSize& size,
                                           int width, int height);

// What a terminal too small for the picture shows instead, as lines of at most `columns`
// characters, at most `rows` of them: the longest of the ways of saying it that fits, words
// broken only where one alone is wider than the terminal.
std::vector<std::string> tooSmallLines(int columns, int rows);

}  // namespace host
