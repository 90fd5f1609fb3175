#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/terminal_changes.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_regions.h"

namespace host {

// The picture in sixels: the whole picture first, then the rectangles of cells
// that changed, each placed at its cell.
//
// A terminal may keep every sixel image apart from the text, newer ones over older ones, and
// only so many of them: xterm keeps 16, and for a 17th drops the one nearest the top of the
// screen, which may be the whole picture under all the others. So the images are counted:
// after kImagesPerRound of them the ones kept are scrolled out of sight, in a scrolling region
// of rows the picture leaves free (the terminal moves every image with any scroll, but the
// screen only within the region), and the whole picture is sent again, over what still shows,
// without a blank frame. Where the picture leaves no two rows free, every picture sent is the
// whole one.
class SixelPictures {
 public:
  static constexpr int kImagesPerRound = 15;

  // The bytes that bring the terminal from what it shows to the picture at `layout` in a
  // terminal of `size`.
  std::string draw(const PictureChanges& changes, const PictureLayout& layout,
                   const TerminalSize& size);
  // The screen was cleared: the whole picture is sent next.
  void forget() { layout_.reset(); }
  // Whether the terminal shows the images under an image where its pixels are not set (xterm
  // does; mlterm shows its background there): the unchanged pixels of a rectangle are then
  // left out.
  void keepsWhatIsUnder(bool keeps) { keepsWhatIsUnder_ = keeps; }

  // What takes every image away before the terminal is given back, and leaves as little of
  // them as possible: cleared, scrolled out of sight, and the images the terminal still keeps
  // made tiny ones (a symbols run in the same xterm costs then what it costs in a fresh one).
  static std::string leaving();

  // The rectangles of cells of `layout` (a grid of its columns x rows) whose part of the
  // picture changed (tests and the cost of a round).
  static std::vector<CellRect> changedRects(const PictureChanges& changes,
                                            const PictureLayout& layout);

 private:
  // The sixels of `rect`; with `changes`, only its changed pixels, the others left unset.
  std::string sixelsOf(const IndexedImage& picture, const PictureLayout& layout,
                       const CellRect& rect, const PictureChanges* changes) const;

  std::optional<PictureLayout> layout_;
  bool started_ = false;
  bool keepsWhatIsUnder_ = false;
  int imagesThisRound_ = 0;
};

}  // namespace host
