#pragma once
#include <optional>
#include <string>

namespace host {

// What the window's title tells at a glance, after the program's name.
struct WindowTitleState {
  bool paused = false;
  std::optional<double> rate;  // frames a second once Ctrl-Up or Ctrl-Down set it (0: no cap)
  std::string recording;       // the file a recording goes to, while there is one
  std::string notice;          // for a few seconds: a screenshot saved, or why it was not
};

// "smear", "smear — paused", "smear — 2,000 frames/s — saved smear-3.png",
// "smear — recording smear-1.gif".
std::string windowTitle(const WindowTitleState& state);

}  // namespace host
