#pragma once
#include <SDL.h>

#include <memory>
#include <string>

#include "host/options.h"
#include "platform/vga.h"

namespace host {

// The window on the desktop and the picture in it: the VGA's screen through a texture, scaled
// by nearest neighbour into the largest 4:3 rectangle that fits, black around it.
class WindowDisplay {
 public:
  // Open the window, or give nullptr and say in `problem` why none can be used.
  static std::unique_ptr<WindowDisplay> open(const Options& options, std::string& problem);
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;
  ~WindowDisplay();

  // Show what the VGA shows now: the mode-12h picture, or the text screen.
  void present(const platform::Vga& vga);
  void toggleFullscreen();
  // Minimised, restored, exposed.
  void windowEvent(const SDL_WindowEvent& event);
  // Whether the screen must be shown again though it has not changed (exposed, resized).
  bool needsRedraw() const { return needsRedraw_; }
  // Whether showing it is any use (not minimised).
  bool visible() const { return visible_; }
  // The display went away under us; nothing is shown any more.
  bool lost() const;
  // The window is gone without being closed: destroyed from outside, or with the display.
  bool gone() const;

 private:
  WindowDisplay() = default;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  // The mode-12h picture is converted at a whole scale when the renderer has to stretch in
  // software: one texel per pixel of the window then, which copies rather than stretches.
  SDL_Texture* graphicsTexture(int scale);
  bool softwareRenderer_ = false;
  SDL_Texture* graphics_ = nullptr;  // 640 x 480 times graphicsScale_
  int graphicsScale_ = 0;
  SDL_Texture* text_ = nullptr;                 // 640 x 400
  int windowedWidth_ = 0, windowedHeight_ = 0;  // the size to come back to from fullscreen
  bool visible_ = true;
  bool needsRedraw_ = true;
};

}  // namespace host
