#pragma once
#include <SDL.h>

#include <optional>
#include <string>

#include "host/run/options.h"

namespace host {

// How the user knows the window drawn into: "window 0x1a00007", "the root window".
std::string givenWindowName(const Options& options);

// The X window the options give (a screen saver's, or the root window), looked up on the
// display SDL has opened; empty, with the reason in `problem`, when there is no such window.
std::optional<unsigned long> findGivenWindow(const Options& options, std::string& problem);

// SDL hears of a window it did not make only what it is told to listen to: changes of its
// size and the parts to draw again, never its keys or buttons, which stay with the screen
// saver that owns it.
void followGivenWindow(SDL_Window* window);

}  // namespace host
