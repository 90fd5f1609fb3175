#pragma once
#include <string>

#include "host/run/options.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_layout.h"

namespace host {

// What a terminal told of itself in answer to the host's queries.
struct TerminalAnswers {
  bool attributesCame = false;  // the last query's answer: every answer is in once it came
  bool sixel = false;           // the device attributes name sixel graphics (4)
  bool kitty = false;           // the kitty graphics query was answered OK
  int windowWidth = 0, windowHeight = 0;  // the text area in pixels, when told
  int cellWidth = 0, cellHeight = 0;      // a cell in pixels, when told

  // Take in an answer; false when the event is none (a key).
  bool note(const TerminalEvent& event);

  // The size with the pixels that the terminal told, where the size it gave lacked them.
  TerminalSize completed(TerminalSize size) const;
};

// The queries, the primary device attributes last: every terminal answers those, after the
// queries before them, so their answer ends the wait. The kitty graphics query and, when
// `askPixels`, the text area's and a cell's size in pixels come first.
std::string capabilityQueries(bool askPixels);

// The protocol a mode asks for: in `auto` the best the terminal answered to (sixel, then
// kitty), else iTerm2's when the environment names a terminal that speaks it, else
// character cells.
PictureProtocol chooseProtocol(TerminalMode mode, const TerminalAnswers& answers,
                               bool environmentSpeaksITerm2);

}  // namespace host
