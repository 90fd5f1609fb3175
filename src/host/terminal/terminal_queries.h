#pragma once
#include <string>
#include <string_view>

#include "host/run/options.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_layout.h"

namespace host {

// A program between the terminal and us that keeps a screen of its own: it answers the queries
// itself, and one it does not know may end up in a pane's or a window's title.
enum class Multiplexer { None, Tmux, Screen };

// What the environment says: TMUX, STY, or a TERM of either (as over SSH, where the others
// are not passed on).
Multiplexer multiplexerOf(const char* tmux, const char* sty, const char* term);

// What a terminal told of itself in answer to the host's queries. Every number in it is as
// told: it is bounded where it is used (completed()).
struct TerminalAnswers {
  bool attributesCame = false;  // the last query's answer: every answer is in once it came
  bool sixel = false;           // the device attributes name sixel graphics (4)
  bool kitty = false;           // the kitty graphics query was answered OK
  int terminalKind = -1;        // the secondary device attributes' first number, when told
  std::string name;             // the terminal's name and version (XTVERSION), when told
  int windowWidth = 0, windowHeight = 0;  // the text area in pixels, when told
  int cellWidth = 0, cellHeight = 0;      // a cell in pixels, when told

  // Take in an answer; false when the event is none (a key).
  bool note(const TerminalEvent& event);

  // The multiplexer that answered the secondary device attributes, if any.
  Multiplexer multiplexer() const;

  // Whether the terminal is xterm, which keeps sixel images apart from the text, newer over
  // older: an image's unset pixels show the older ones under it.
  bool xterm() const { return name.starts_with("XTerm("); }

  // The size, bounded (boundedSize()), with the pixels that the terminal told where the size
  // it gave lacked them. Pixels that give cells of no size or of an impossible one are ignored.
  TerminalSize completed(TerminalSize size) const;
};

// The primary device attributes query, which every terminal answers at once, after whatever
// it was sent before: its answer tells that the terminal has taken everything before it.
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

// The first queries: the secondary device attributes (which name a multiplexer), the
// terminal's name and version (XTVERSION), then the primary device attributes.
std::string multiplexerQueries();

// The queries, the primary device attributes last: every terminal answers those, after the
// queries before them, so their answer ends the wait. The kitty graphics query (when
// `askKitty`: never inside a multiplexer, which would show it as a title) and, when
// `askPixels`, the text area's and a cell's size in pixels come first.
std::string capabilityQueries(bool askPixels, bool askKitty);

// The queries at the start, in rounds, each ending with the primary device attributes, each
// sent once the one before was answered (however late: a terminal that starts slowly answers
// all the same). Outside a multiplexer that the environment names, auto first asks the
// secondary device attributes, which name one; only outside one does it then ask kitty's
// graphics query. The pixels are asked when the size lacks them; a mode named with the
// pixels known asks the device attributes alone, whose answer starts the pacing (and sixels
// the terminal's name too: xterm's sixels can leave the unchanged pixels out).
class TerminalProbe {
 public:
  TerminalProbe(TerminalMode mode, Multiplexer environment, bool pixelsKnown);

  // The next round's queries; empty once every round was sent.
  std::string nextRound();
  bool allSent() const { return sent_ >= rounds_; }

  // The multiplexer between us and the terminal: the environment's, or the one that answered.
  Multiplexer multiplexer() const {
    return environment_ != Multiplexer::None ? environment_ : answers.multiplexer();
  }

  TerminalAnswers answers;

 private:
  TerminalMode mode_;
  Multiplexer environment_;
  bool pixelsKnown_;
  int rounds_ = 1, sent_ = 0;
};

// The protocol a mode asks for: in `auto` the best the terminal answered to (sixel, then
// kitty), else iTerm2's when the environment names a terminal that speaks it, else
// character cells.
PictureProtocol chooseProtocol(TerminalMode mode, const TerminalAnswers& answers,
                               bool environmentSpeaksITerm2);

// Graphics sent through a multiplexer to the terminal outside it, as the multiplexer passes
// them on (tmux: when its allow-passthrough is on; it drops them otherwise): the APC strings of
// kitty's graphics would otherwise become a title. Bytes outside a multiplexer are as they
// are.
std::string passedThrough(std::string_view bytes, Multiplexer multiplexer);

}  // namespace host
