#pragma once
#include <memory>
#include <string>

#include "host/terminal/terminal_changes.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_queries.h"

namespace host {

class SymbolCells;
class SixelPictures;
class KittyImage;

// The screen's picture as a terminal shows it, in the protocol chosen: character cells whose
// symbols and colours libchafa picks (its sequences and colours the ones it knows for the
// terminal from the environment: TERM, COLORTERM, ...), sixels, kitty's graphics
// (PNG), or iTerm2's (libchafa's). After the first picture only what changed is sent: the
// cells that come out otherwise, the sixels of the cells that changed, the edited parts of
// kitty's image; iTerm2's is sent whole.
class TerminalPicture {
 public:
  // `multiplexer` is the one between us and the terminal, whose passthrough kitty's graphics
  // go through.
  explicit TerminalPicture(PictureProtocol protocol, Multiplexer multiplexer = Multiplexer::None);
  ~TerminalPicture();
  TerminalPicture(const TerminalPicture&) = delete;
  TerminalPicture& operator=(const TerminalPicture&) = delete;

  PictureProtocol protocol() const { return protocol_; }

  // Whether the environment names a terminal that speaks the protocol, as libchafa knows them.
  static bool environmentSpeaks(PictureProtocol protocol);

  // The bytes that bring the terminal from what it shows to `changes.picture()` at `layout`,
  // in a terminal of `size`: what changed since the last call, everything after forget() or
  // when the layout is another.
  std::string draw(const PictureChanges& changes, const PictureLayout& layout,
                   const TerminalSize& size);

  // The screen was cleared: the next draw sends everything.
  void forget();

  // Whether the terminal shows the older images under a sixel image's unset pixels (xterm):
  // sixels then leave the unchanged pixels out.
  void keepsWhatIsUnder(bool keeps);

  // What to send before the terminal is given back, to take away what the protocol keeps
  // apart from the screen's text (kitty's image, the sixel images xterm keeps).
  std::string leaving() const;

 private:
  struct Chafa;
  std::string drawITerm2(const IndexedImage& picture, const PictureLayout& layout);

  PictureProtocol protocol_;
  Multiplexer multiplexer_;
  std::unique_ptr<Chafa> chafa_;
  std::unique_ptr<SymbolCells> symbols_;
  std::unique_ptr<SixelPictures> sixels_;
  std::unique_ptr<KittyImage> kitty_;
};

}  // namespace host
