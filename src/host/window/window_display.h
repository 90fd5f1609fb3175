#pragma once
#include <SDL.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/run/options.h"
#include "host/window/window_changes.h"
#include "host/window/window_texture.h"
#include "host/window/window_x11.h"
#include "platform/vga.h"

namespace host {

// The window on the desktop and the picture in it: the VGA's screen converted straight into
// the window's pixels, scaled by nearest neighbour into the largest 4:3 rectangle that
// fits, black around it. A present converts and sends only what changed since the last one.
class WindowDisplay {
 public:
  // Open the window, or give nullptr and say in `problem` why none can be used.
  static std::unique_ptr<WindowDisplay> open(const Options& options, std::string& problem);
  // Draw into the X window the options give instead (a screen saver's, or the root window),
  // which stays as it is otherwise: not resized, retitled, unmapped or destroyed.
  static std::unique_ptr<WindowDisplay> adopt(const Options& options, std::string& problem);
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;
  ~WindowDisplay();

  // Show what the VGA shows now: the mode-12h picture, or the text screen. Cheap when nothing
  // changed.
  void present(const platform::Vga& vga);
  void toggleFullscreen();
  void setTitle(const std::string& title);
  // Minimised, restored, exposed.
  void windowEvent(const SDL_WindowEvent& event);
  // A raw event of the window system, which SDL passes on for a given window only.
  void systemEvent(const SDL_SysWMmsg& message) { x11NoteEvent(message); }
  // Whether the screen must be shown again though it has not changed (exposed, resized).
  bool needsRedraw() const { return needsRedraw_; }
  // Whether showing it is any use (not minimised).
  bool visible() const { return visible_; }
  // The display went away under us; nothing is shown any more.
  bool lost() const;
  // The window is gone without being closed: destroyed from outside, or with the display.
  bool gone() const;
  // A descriptor that becomes readable when the window has events, or -1 when there is none
  // (not on X11, or gone): then only looking tells.
  int eventDescriptor() const { return gone() ? -1 : eventDescriptor_; }

 private:
  // Where a present draws: the window's 32-bit pixels; `fresh` when they show nothing yet.
  struct Canvas {
    Texel* pixels = nullptr;
    int pitch = 0;  // in texels
    int width = 0, height = 0;
    bool fresh = false;
  };

  WindowDisplay() = default;
  // SDL started for a display on which `drivers` may show a window; false when none answers.
  static bool startVideo(const char* drivers, SDL_HintPriority priority = SDL_HINT_DEFAULT);
  bool prepareCanvas(Canvas& canvas);
  // A colour (0x00RRGGBB) as the canvas stores it.
  Texel texelOf(Texel rgb) const;
  // Convert what changed into the canvas; sent_ becomes the rectangles of the window to send.
  void convertChanges(const platform::Vga& vga, const Canvas& canvas, bool everything);

  SDL_Window* window_ = nullptr;
  // On X11 the pixels shared with the server; else SDL's window pixels, drawn in a 32-bit copy
  // when they are not 32-bit. SDL makes new ones when the window's size changes.
  std::unique_ptr<X11SharedPixels> shared_;
  SDL_Surface* surface_ = nullptr;
  void* surfacePixels_ = nullptr;
  int surfaceWidth_ = 0, surfaceHeight_ = 0;
  SDL_Surface* staging_ = nullptr;
  SDL_PixelFormat* canvasFormat_ = nullptr;
  // What the pixels show.
  PictureChanges pictureChanges_;
  TexelPalette shownPalette_{};
  bool showsGraphics_ = false;
  decltype(platform::Vga::textCells) shownText_{};
  std::vector<SDL_Rect> sent_;
  int windowedWidth_ = 0, windowedHeight_ = 0;  // the size to come back to from fullscreen
  int eventDescriptor_ = -1;
  bool visible_ = true;
  bool needsRedraw_ = true;
  bool given_ = false;  // not ours: its title and size are left alone
};

}  // namespace host
