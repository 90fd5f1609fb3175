#pragma once

namespace keyboard {

// What start-up found out about the keyboard and standard input.
struct KeyboardState {
  bool enhancedKeyboard = true;  // the keyboard BIOS has the extended functions
  bool stdinIsConsole = true;    // keys come from the keyboard, not from standard input
};

extern KeyboardState state;

}  // namespace keyboard
