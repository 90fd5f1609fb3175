#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/window/window_icon.h"

namespace host {

// On X11 a window destroyed from outside, or a connection that breaks (the server goes
// away), would end the process from inside Xlib. This notes both instead, so that the program
// can end in order. Does nothing on other video drivers.
void watchX11Connection(SDL_Window* window);

// The same, from before SDL takes over a window it did not make (a screen saver's): a window
// that has gone already is noted from the first request on it, not fatal. After SDL_Init.
void watchX11Window(unsigned long window);

// A raw X event that SDL passes on: the watched window destroyed is noted, as its failed
// requests note it. For a window SDL did not make, which SDL itself never hears go.
void x11NoteEvent(const SDL_SysWMmsg& message);

// The window was destroyed from outside (xdotool windowclose, a client killing it).
bool x11WindowDestroyed();

// The connection to the X server broke; nothing more can be shown.
bool x11ConnectionLost();

// Give the window a title in UTF-8, whatever the process's locale (SDL converts it to the
// locale's characters for X11, which in the C locale spoils every character past ASCII).
// False when the window is not on X11, and SDL's own call serves.
bool x11SetTitle(SDL_Window* window, const std::string& utf8);

// Give the window these icons, every size, for the window manager to choose from (SDL gives
// it one). False when the window is not on X11.
bool x11SetIcons(SDL_Window* window, const std::vector<IconPixels>& icons);

// The descriptor of the window's connection to the X server, which becomes readable when
// events come; -1 when the window is not on X11.
int x11ConnectionDescriptor(SDL_Window* window);

// The window's pixels in memory shared with the X server. Sending them returns at once: the
// server copies them while the program draws on, and only the next change to the pixels waits
// for it, when it has not finished by then. SDL's own window pixels wait every time.
class X11SharedPixels {
 public:
  // For this window when it is on X11 and the server can share memory with this program, and
  // after watchX11Connection(); else null.
  static std::unique_ptr<X11SharedPixels> open(SDL_Window* window);
  X11SharedPixels(const X11SharedPixels&) = delete;
  X11SharedPixels& operator=(const X11SharedPixels&) = delete;
  ~X11SharedPixels();

  // 32-bit pixels of this size, once the server has read what was sent; `pitch` counts pixels
  // from one row to the next, `fresh` says they are new and show nothing yet. Null when none
  // can be had.
  std::uint32_t* pixels(int width, int height, int& pitch, bool& fresh);
  // How the pixels store a colour.
  std::uint32_t pixelOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
  // Have the server copy these rectangles of the pixels into the window.
  void send(const SDL_Rect* rects, int count);

 private:
  struct Connection;
  explicit X11SharedPixels(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace host
