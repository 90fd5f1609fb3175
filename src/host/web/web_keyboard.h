#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::web {

// A keydown event as the browser reports it.
struct BrowserKey {
  std::string code;  // the key's position (KeyboardEvent.code): "KeyA", "ArrowUp", "Numpad5"
  std::string key;   // what the layout makes of it (KeyboardEvent.key): "a", "?", "é", "End"
  bool shift = false, ctrl = false, alt = false;
  bool altGraph = false;  // the layout's third level (AltGr), which makes characters
  bool numLock = false;
  bool repeat = false;  // held down: the browser's own repetition
};

// What a key asks of the page rather than of the program: the window's keys (Alt-Enter, Pause,
// PrtSc and Ctrl-Ins, Ctrl-Up and Ctrl-Down), which the program drops or never sees.
enum class PageCommand { None, ToggleFullscreen, Pause, Screenshot, Faster, Slower };

struct PageKeyPress {
  PageCommand command = PageCommand::None;
  std::optional<std::uint16_t> code;  // the BIOS key code to type
};

// A key as a PC's keyboard would send it, by the window's rules: characters as the user's
// layout makes them ("?" is "?" on any layout), keys that are not characters (F-keys, cursor
// keys, Ctrl and Alt combinations) by their position.
PageKeyPress translateBrowserKey(const BrowserKey& key);

// Whether a key only changes the others (Shift, Ctrl, Alt, the locks): it ends no pause.
bool isModifierKey(std::string_view code);

}  // namespace host::web
