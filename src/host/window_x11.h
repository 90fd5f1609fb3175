#pragma once
#include <SDL.h>

namespace host {

// On X11 a window destroyed from outside, or a connection that breaks (the server goes
// away), would end the process from inside Xlib. This notes both instead, so that the program
// can end in order. Does nothing on other video drivers.
void watchX11Connection(SDL_Window* window);

// The window was destroyed from outside (xdotool windowclose, a client killing it).
bool x11WindowDestroyed();

// The connection to the X server broke; nothing more can be shown.
bool x11ConnectionLost();

}  // namespace host
