// What the terminal host sends for a run of pictures, read back as a terminal shows it: after
// the first picture only what changed goes out, and what the terminal then shows is the last
// picture, as one whole picture would show it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminal/terminal_changes.h"
#include "host/terminal/terminal_kitty.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_picture.h"
#include "host/terminal/terminal_regions.h"
#include "host/terminal/terminal_sixel.h"
#include "host/terminal/terminal_symbols.h"
#include "terminal_screens.h"

namespace {

using host::IndexedImage;
using host::PictureChanges;
using host::PictureLayout;
using host::PictureProtocol;
using host::TerminalPicture;
using host::TerminalSize;
using testing_support::CellTerminal;
using testing_support::KittyScreen;
using testing_support::RgbPicture;
using testing_support::SixelScreen;

// A 640 x 480 picture of the sixteen colours of the screen that changes a little with each
// frame, as the program's does: a few blobs and bars move, far apart, and now and then the
// palette changes and with it every pixel's colour.
class MovingPicture {
 public:
  explicit MovingPicture(unsigned seed) : seed_(seed) {
    picture_.width = 640;
    picture_.height = 480;
    picture_.pixels.assign(640 * 480, 0);
    for (int i = 0; i < 16; ++i) {
      picture_.palette[static_cast<std::size_t>(i)] =
          host::Rgb8{static_cast<std::uint8_t>(i & 4 ? 170 + (i & 8 ? 85 : 0) : (i & 8 ? 85 : 0)),
                     static_cast<std::uint8_t>(i & 2 ? 170 + (i & 8 ? 85 : 0) : (i & 8 ? 85 : 0)),
                     static_cast<std::uint8_t>(i & 1 ? 170 + (i & 8 ? 85 : 0) : (i & 8 ? 85 : 0))};
    }
  }

  const IndexedImage& next() {
    ++frame_;
    for (int blob = 0; blob < 3; ++blob) {
      const int cx = static_cast<int>(random() % 640), cy = static_cast<int>(random() % 480);
      const int r = 3 + static_cast<int>(random() % 30);
      const auto colour = static_cast<std::uint8_t>(random() % 16);
      for (int y = std::max(cy - r, 0); y < std::min(cy + r, 480); ++y) {
        for (int x = std::max(cx - r, 0); x < std::min(cx + r, 640); ++x) {
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
            picture_.pixels[static_cast<std::size_t>(y) * 640 + x] = colour;
          }
        }
      }
    }
    // A single pixel far from the blobs, and a bar along the bottom edge.
    picture_.pixels[random() % picture_.pixels.size()] ^= 0x0F;
    const int bar = static_cast<int>(random() % 600);
    for (int x = bar; x < bar + 40; ++x)
      picture_.pixels[479 * 640 + x] = static_cast<std::uint8_t>(frame_ % 16);
    if (frame_ % 17 == 0) std::swap(picture_.palette[1], picture_.palette[2]);
    return picture_;
  }

  const IndexedImage& picture() const { return picture_; }

 private:
  unsigned random() {
    seed_ = seed_ * 1103515245u + 12345u;
    return seed_ >> 8;
  }
  unsigned seed_;
  int frame_ = 0;
  IndexedImage picture_;
};

RgbPicture rgbOf(const IndexedImage& image) {
  RgbPicture rgb(image.width, image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const host::Rgb8 c =
          image.palette[image.pixels[static_cast<std::size_t>(y) * image.width + x] & 0x0F];
      rgb.at(x, y)[0] = c.red;
      rgb.at(x, y)[1] = c.green;
      rgb.at(x, y)[2] = c.blue;
    }
  }
  return rgb;
}

constexpr int kFrames = 60;

TEST(TerminalPictures, ChangedCellsComposeTheWholePicture) {
  setenv("TERM", "xterm-256color", 1);
  setenv("COLORTERM", "truecolor", 1);
  const TerminalSize size{100, 40, 1000, 800};
  const auto layout = host::layoutPicture(PictureProtocol::Symbols, size, 640, 480);
  ASSERT_TRUE(layout);
  MovingPicture moving(1);
  PictureChanges changes;
  TerminalPicture picture(PictureProtocol::Symbols);
  CellTerminal composed(size.columns, size.rows);
  std::size_t bytes = 0, first = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    changes.take(moving.next());
    const std::string out = picture.draw(changes, *layout, size);
    changes.shown();
    composed.read(out);
    if (frame == 0) first = out.size();
    bytes += out.size();
  }
  // The last picture drawn whole, into a terminal of its own.
  PictureChanges once;
  once.take(moving.picture());
  TerminalPicture whole(PictureProtocol::Symbols);
  CellTerminal fresh(size.columns, size.rows);
  const std::string wholeBytes = whole.draw(once, *layout, size);
  fresh.read(wholeBytes);
  int unlike = 0;
  for (int row = 0; row < size.rows; ++row) {
    for (int column = 0; column < size.columns; ++column) {
      if (!composed.at(column, row).looksLike(fresh.at(column, row))) {
        if (unlike++ == 0) {
          ADD_FAILURE() << "first unlike cell at " << column << ", " << row << ": "
                        << composed.at(column, row).character << " "
                        << composed.at(column, row).foreground << "/"
                        << composed.at(column, row).background << " shown, "
                        << fresh.at(column, row).character << " "
                        << fresh.at(column, row).foreground << "/"
                        << fresh.at(column, row).background << " whole";
        }
      }
    }
  }
  EXPECT_EQ(unlike, 0);
  // A picture sent a small part of the whole one, though every palette change sends all.
  EXPECT_LT(bytes, wholeBytes.size() * kFrames / 4);
  (void)first;
}

TEST(TerminalPictures, ACellIsPickedAsWhenTheWholePictureIsPicked) {
  // libchafa picks each cell from its own pixels alone: picked apart, in strips, a cell comes
  // out as it does in one canvas of the whole picture.
  setenv("TERM", "xterm-256color", 1);
  setenv("COLORTERM", "truecolor", 1);
  for (const TerminalSize size : {TerminalSize{100, 40, 1000, 800}, TerminalSize{80, 24, 0, 0}}) {
    const auto layout = host::layoutPicture(PictureProtocol::Symbols, size, 640, 480);
    ASSERT_TRUE(layout);
    MovingPicture moving(2);
    for (int i = 0; i < 20; ++i) moving.next();
    ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    host::SymbolCells cells(info, CHAFA_CANVAS_MODE_TRUECOLOR);
    PictureChanges changes;
    changes.take(moving.picture());
    cells.draw(changes, *layout);
    const std::vector<host::SymbolCells::Cell> whole =
        cells.wholeCanvasCells(moving.picture(), *layout);
    // The strips' cells, read back from what draw() sent.
    CellTerminal shown(size.columns, size.rows);
    host::SymbolCells again(info, CHAFA_CANVAS_MODE_TRUECOLOR);
    shown.read(again.draw(changes, *layout));
    int unlike = 0;
    for (int y = 0; y < layout->rows; ++y) {
      for (int x = 0; x < layout->columns; ++x) {
        const auto& w = whole[static_cast<std::size_t>(y) * layout->columns + x];
        const auto s = shown.at(layout->column + x, layout->row + y);
        if (w.character != s.character ||
            (w.character != 0x2588 &&
             (static_cast<std::uint32_t>(w.background) & 0xFFFFFF) != s.background) ||
            (w.character != ' ' &&
             (static_cast<std::uint32_t>(w.foreground) & 0xFFFFFF) != s.foreground)) {
          ++unlike;
        }
      }
    }
    EXPECT_EQ(unlike, 0) << size.columns << " x " << size.rows;
    chafa_term_info_unref(info);
  }
}

TEST(TerminalPictures, ChangedSixelRectanglesComposeTheWholePicture) {
  // Pixel for pixel, and drawn smaller than it is (each layout pixel the nearest one); in a
  // terminal that shows what is under an image's unset pixels (xterm), with the unchanged
  // pixels left unset.
  for (const bool keeps : {false, true}) {
    for (const TerminalSize size :
         {TerminalSize{100, 40, 1000, 800}, TerminalSize{80, 24, 640, 384}}) {
      SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                   (keeps ? ", unset pixels left" : ""));
      const auto layout = host::layoutPicture(PictureProtocol::Sixel, size, 640, 480);
      ASSERT_TRUE(layout);
      MovingPicture moving(3);
      PictureChanges changes;
      TerminalPicture picture(PictureProtocol::Sixel);
      picture.keepsWhatIsUnder(keeps);
      SixelScreen screen(size.columns, size.rows, layout->cellWidth, layout->cellHeight);
      std::size_t bytes = 0;
      for (int frame = 0; frame < kFrames; ++frame) {
        changes.take(moving.next());
        const std::string out = picture.draw(changes, *layout, size);
        changes.shown();
        screen.read(out);
        bytes += out.size();
      }
      EXPECT_EQ(screen.failures(), 0);
      EXPECT_EQ(screen.imagesLeavingPixelsUnset() > 0, keeps);
      PictureChanges once;
      once.take(moving.picture());
      TerminalPicture whole(PictureProtocol::Sixel);
      SixelScreen fresh(size.columns, size.rows, layout->cellWidth, layout->cellHeight);
      const std::string wholeBytes = whole.draw(once, *layout, size);
      fresh.read(wholeBytes);
      const int x = layout->column * layout->cellWidth, y = layout->row * layout->cellHeight;
      EXPECT_EQ(
          testing_support::pixelsUnlike(screen.pixels().crop(x, y, layout->width, layout->height),
                                        fresh.pixels().crop(x, y, layout->width, layout->height)),
          0);
      EXPECT_LT(bytes, wholeBytes.size() * kFrames / 3);
    }
  }
}

TEST(TerminalPictures, TheSixelsReadBackAlikeInLibsixelsDecoder) {
  // The whole picture's image, read by libsixel's decoder and by this test's: alike, and the
  // picture's colours within the registers' precision.
  MovingPicture moving(6);
  for (int i = 0; i < 10; ++i) moving.next();
  PictureChanges changes;
  changes.take(moving.picture());
  const TerminalSize size{100, 40, 1000, 800};
  const auto layout = host::layoutPicture(PictureProtocol::Sixel, size, 640, 480);
  ASSERT_TRUE(layout);
  host::SixelPictures sixels;
  const std::string out = sixels.draw(changes, *layout, size);
  // The last image is the whole picture (the tiny ones of the start come first).
  const std::size_t begin = out.rfind("\x1bP"), end = out.find("\x1b\\", begin);
  ASSERT_NE(end, std::string::npos);
  const std::string image = out.substr(begin, end + 2 - begin);
  const auto theirs = testing_support::decodeWithLibsixel(image);
  ASSERT_TRUE(theirs);
  const auto ours = testing_support::decodeSixelImage(image.substr(2, image.size() - 4));
  ASSERT_TRUE(ours);
  RgbPicture mine(ours->width, ours->height);
  mine.rgb = ours->rgb;
  EXPECT_EQ(testing_support::pixelsUnlike(*theirs, mine, 0), 0);
  EXPECT_EQ(testing_support::pixelsUnlike(*theirs, rgbOf(moving.picture())), 0);
}

TEST(TerminalPictures, KittyEditsComposeTheWholePictureAndTheImageIsNeverDeleted) {
  const TerminalSize size{100, 40, 900, 720};
  const auto layout = host::layoutPicture(PictureProtocol::Kitty, size, 640, 480);
  ASSERT_TRUE(layout);
  MovingPicture moving(4);
  PictureChanges changes;
  TerminalPicture picture(PictureProtocol::Kitty);
  KittyScreen screen(host::KittyImage::kImageId);
  std::size_t bytes = 0, first = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    changes.take(moving.next());
    const std::string out = picture.draw(changes, *layout, size);
    changes.shown();
    screen.read(out);
    if (frame == 0) first = out.size();
    bytes += out.size();
  }
  EXPECT_EQ(screen.failures(), 0);
  EXPECT_EQ(screen.deletions(), 0);
  EXPECT_GT(screen.edits(), kFrames / 2);
  EXPECT_EQ(screen.editsInPieces(), 0);
  EXPECT_EQ(testing_support::pixelsUnlike(screen.image(), rgbOf(moving.picture()), 0), 0);
  EXPECT_EQ(screen.placedColumn(), layout->column);
  EXPECT_EQ(screen.placedRow(), layout->row);
  PictureChanges once;
  once.take(moving.picture());
  TerminalPicture whole(PictureProtocol::Kitty);
  EXPECT_LT(bytes, whole.draw(once, *layout, size).size() * kFrames / 3);
  (void)first;
  // Leaving takes the image away.
  screen.read(picture.leaving());
  EXPECT_EQ(screen.deletions(), 1);
}

TEST(TerminalPictures, XtermKeepsSixteenSixelImagesAndTheWholePictureComesBeforeTheSeventeenth) {
  // Each picture's images counted: past a round's worth, the kept ones are scrolled out of
  // sight (a scrolling region of free rows, scrolled by more than the screen's height) and the
  // whole picture comes next.
  const TerminalSize size{100, 40, 1000, 800};
  const auto layout = host::layoutPicture(PictureProtocol::Sixel, size, 640, 480);
  ASSERT_TRUE(layout);
  MovingPicture moving(5);
  PictureChanges changes;
  host::SixelPictures sixels;
  int images = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    changes.take(moving.next());
    const std::string out = sixels.draw(changes, *layout, size);
    changes.shown();
    for (std::size_t at = 0;;) {
      // Where the scrolling region is reset the kept images have gone out of sight: a round
      // begins.
      const std::size_t reset = out.find("\x1b[r", at);
      const std::size_t end = reset == std::string::npos ? out.size() : reset;
      for (std::size_t image = out.find("\x1bP", at); image < end;
           image = out.find("\x1bP", image + 2)) {
        ++images;
      }
      EXPECT_LE(images, 16) << "frame " << frame;
      if (reset == std::string::npos) break;
      images = 0;
      at = reset + 3;
    }
  }
}

TEST(TerminalPictures, MarkedCellsBecomeFewRectangles) {
  const struct {
    const char* name;
    std::vector<std::string> grid;
    int gap;
    std::vector<host::CellRect> rects;
  } cases[] = {
      {"nothing", {"....", "...."}, 2, {}},
      {"one cell", {"....", ".x.."}, 2, {{1, 1, 1, 1}}},
      {"a gap bridged", {"x..x", "...."}, 2, {{0, 0, 4, 1}}},
      {"a gap too wide", {"x...x", "....."}, 2, {{0, 0, 1, 1}, {4, 0, 1, 1}}},
      {"rows alike merge", {".xx.", ".xx.", "x..."}, 0, {{1, 0, 2, 2}, {0, 2, 1, 1}}},
  };
  for (const auto& c : cases) {
    const int columns = static_cast<int>(c.grid[0].size()), rows = static_cast<int>(c.grid.size());
    std::vector<char> marked;
    for (const std::string& row : c.grid) {
      for (const char m : row) marked.push_back(m == 'x' ? 1 : 0);
    }
    EXPECT_EQ(host::markedRects(marked, columns, rows, c.gap), c.rects) << c.name;
  }
  // Merged while a merge adds fewer cells than a rectangle costs, and down to the most.
  const std::vector<host::CellRect> two = {{0, 0, 2, 2}, {3, 0, 2, 2}};
  EXPECT_EQ(host::mergedRects(two, 3, 8), (std::vector<host::CellRect>{{0, 0, 5, 2}}));
  EXPECT_EQ(host::mergedRects(two, 2, 8), two);
  EXPECT_EQ(host::mergedRects(two, 0, 1), (std::vector<host::CellRect>{{0, 0, 5, 2}}));
}

}  // namespace
