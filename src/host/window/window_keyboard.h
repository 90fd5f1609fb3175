#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace host {

// What a key press asks of the window rather than of the program: Alt-Enter, Pause, PrtSc and
// Ctrl-Ins, Ctrl-Up and Ctrl-Down, Ctrl-Del. These are keys the program drops or never sees, so
// taking them changes nothing it does.
enum class HostCommand { None, ToggleFullscreen, Pause, Screenshot, Faster, Slower, Record };

struct KeyPress {
  HostCommand command = HostCommand::None;
  std::optional<std::uint16_t> code;  // the BIOS key code to type now
};

// Turns the window's key events into what the keyboard of a PC sends. Characters come from
// the text the desktop's layout makes of a key, so "?" is "?" on any layout; keys that are not
// characters (F-keys, cursor keys, Ctrl and Alt combinations) come from the key's position.
class KeyTranslator {
 public:
  KeyPress keyDown(const SDL_KeyboardEvent& event);

  // The codes for text the layout made. Text that belongs to a key already typed by its own
  // code (a keypad digit, Ctrl-1) is dropped.
  std::vector<std::uint16_t> textInput(const char* utf8);

  // An Alt combination waits to see whether the layout makes a character of it (AltGr); at the
  // end of the events it is typed. Gives the waiting code, if any.
  std::optional<std::uint16_t> takeWaiting();

  // The key just pressed is swallowed (it ended a pause): its text goes too.
  void swallowLastKey();

 private:
  bool dropText_ = false;
  std::optional<std::uint16_t> waiting_;
  char waitingCharacter_ = 0;
};

// Whether a key only changes the others (Shift, Ctrl, Alt, the locks).
bool isModifierKey(SDL_Scancode scancode);

}  // namespace host
