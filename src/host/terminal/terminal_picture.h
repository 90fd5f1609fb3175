#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/shared/screen_image.h"
#include "host/terminal/terminal_layout.h"

namespace host {

// The screen's picture as a terminal shows it, made by libchafa: the graphics protocols'
// images, or the character cells' symbols and colours, which it picks well. The terminal's
// colours and sequences are the ones libchafa knows for it from the environment (TERM,
// COLORTERM, ...).
class TerminalPicture {
 public:
  explicit TerminalPicture(PictureProtocol protocol);
  ~TerminalPicture();
  TerminalPicture(const TerminalPicture&) = delete;
  TerminalPicture& operator=(const TerminalPicture&) = delete;

  PictureProtocol protocol() const { return protocol_; }

  // Whether the environment names a terminal that speaks the protocol, as libchafa knows them.
  static bool environmentSpeaks(PictureProtocol protocol);

  // The bytes that show `image` at `layout`. In character cells only the cells that differ
  // from what the last call drew; a graphics protocol sends the whole picture.
  std::string draw(const IndexedImage& image, const PictureLayout& layout);

  // The screen was cleared: the next draw sends every cell.
  void forget();

  // What to send before the terminal is given back, to take away what the protocol keeps
  // apart from the screen's text (kitty's images).
  std::string leaving() const;

 private:
  struct Cell {
    std::uint32_t character = 0;
    int foreground = -1, background = -1;
    bool operator==(const Cell&) const = default;
  };
  struct Chafa;

  void prepareCanvas(const PictureLayout& layout, int sourceWidth, int sourceHeight);
  std::string drawCells(const PictureLayout& layout);

  PictureProtocol protocol_;
  std::unique_ptr<Chafa> chafa_;
  PictureLayout canvasLayout_{};
  int canvasSourceWidth_ = 0, canvasSourceHeight_ = 0;
  std::vector<Cell> shown_;  // the cells on the screen, row by row (character cells only)
  std::vector<std::uint8_t> rgba_;
};

}  // namespace host
