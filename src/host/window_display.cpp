#include "host/window_display.h"

#include <algorithm>
#include <cstdlib>

#include "host/window_texture.h"
#include "host/window_x11.h"

namespace host {
namespace {

constexpr int kWidth = 640, kGraphicsHeight = 480, kTextHeight = 400;

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Only drivers that show something on a screen: SDL would otherwise fall back to drawing
// nowhere. SDL_VIDEODRIVER in the environment still chooses any.
std::string usableVideoDrivers() {
  std::string drivers;
  if (isSet("DISPLAY")) drivers += "x11,";
  if (isSet("WAYLAND_DISPLAY")) drivers += "wayland,";
  return drivers + "KMSDRM";
}

// Why no window could be opened, naming the display asked for.
std::string noDisplayMessage(const char* what) {
  std::string cause;
  if (isSet("DISPLAY")) {
    cause = std::string("the display '") + std::getenv("DISPLAY") + "' cannot be reached";
  } else if (isSet("WAYLAND_DISPLAY")) {
    cause = std::string("the display '") + std::getenv("WAYLAND_DISPLAY") + "' cannot be reached";
  } else {
    cause = "no display is set (DISPLAY is empty)";
  }
  const std::string detail =
      what != nullptr ? std::string(what) + ": " + SDL_GetError() : SDL_GetError();
  return "cannot open a window: " + cause + " (" + detail +
         "); run with --headless to run without one";
}

// The largest 4:3 rectangle inside the output, centred.
SDL_Rect pictureRectangle(int width, int height) {
  SDL_Rect r;
  if (static_cast<long>(width) * 3 >= static_cast<long>(height) * 4) {
    r.h = height;
    r.w = height * 4 / 3;
  } else {
    r.w = width;
    r.h = width * 3 / 4;
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

int defaultScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return std::max(1, std::min(usable.w / kWidth, usable.h / kGraphicsHeight));
}

constexpr int kLargestTextureScale = 4;

SDL_Texture* streamingTexture(SDL_Renderer* renderer, int width, int height) {
  SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     width, height);
  if (t != nullptr) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  }
  return t;
}

}  // namespace

std::unique_ptr<WindowDisplay> WindowDisplay::open(const Options& options, std::string& problem) {
  // The program's own handlers act on SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A 640 x 480 picture needs no graphics driver, and the software path never waits for the
  // display's refresh nor stalls while the window is hidden. SDL_RENDER_DRIVER in the
  // environment still chooses another.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, usableVideoDrivers().c_str(), SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    problem = noDisplayMessage(nullptr);
    return nullptr;
  }
  std::unique_ptr<WindowDisplay> display(new WindowDisplay);
  const int scale = options.scale > 0 ? options.scale : defaultScale();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  display->window_ = SDL_CreateWindow("smear", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      kWidth * scale, kGraphicsHeight * scale, flags);
  if (display->window_ == nullptr) {
    problem = noDisplayMessage("no window");
    return nullptr;
  }
  display->windowedWidth_ = kWidth * scale;
  display->windowedHeight_ = kGraphicsHeight * scale;
  watchX11Connection(display->window_);
  SDL_SetWindowMinimumSize(display->window_, kWidth / 4, kGraphicsHeight / 4);
  display->renderer_ = SDL_CreateRenderer(display->window_, -1, 0);
  if (display->renderer_ != nullptr) {
    SDL_RendererInfo info;
    display->softwareRenderer_ =
        SDL_GetRendererInfo(display->renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    display->text_ = streamingTexture(display->renderer_, kWidth, kTextHeight);
    display->graphicsTexture(1);
  }
  if (display->graphics_ == nullptr || display->text_ == nullptr) {
    problem = noDisplayMessage("no renderer");
    return nullptr;
  }
  return display;
}

WindowDisplay::~WindowDisplay() {
  // A dead connection, or one on which requests for the window that went are still to fail:
  // the process ends soon, and SDL's quitting would meet Xlib's fatal handlers.
  if (gone()) return;
  if (text_ != nullptr) SDL_DestroyTexture(text_);
  if (graphics_ != nullptr) SDL_DestroyTexture(graphics_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

SDL_Texture* WindowDisplay::graphicsTexture(int scale) {
  if (graphics_ == nullptr || scale != graphicsScale_) {
    if (graphics_ != nullptr) SDL_DestroyTexture(graphics_);
    graphics_ = streamingTexture(renderer_, kWidth * scale, kGraphicsHeight * scale);
    graphicsScale_ = scale;
  }
  return graphics_;
}

void WindowDisplay::present(const platform::Vga& vga) {
  needsRedraw_ = false;
  if (gone()) return;
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const SDL_Rect target = pictureRectangle(width, height);
  const bool graphics = vga.biosMode == 0x12;
  const int scale =
      softwareRenderer_ ? std::clamp(target.h / kGraphicsHeight, 1, kLargestTextureScale) : 1;
  SDL_Texture* texture = graphics ? graphicsTexture(scale) : text_;
  void* pixels = nullptr;
  int pitch = 0;
  if (texture == nullptr || SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
  Texel* texels = static_cast<Texel*>(pixels);
  const int texelPitch = pitch / static_cast<int>(sizeof(Texel));
  if (graphics) {
    convertPlanarPicture(vga, texelPalette(vga), texels, texelPitch, scale);
  } else {
    convertTextScreen(vga, texels, texelPitch);
  }
  SDL_UnlockTexture(texture);
  // The bars beside the picture, only when there are any.
  if (target.w != width || target.h != height) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_RenderCopy(renderer_, texture, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

void WindowDisplay::toggleFullscreen() {
  if (gone()) return;
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (fullscreen) {
    SDL_SetWindowFullscreen(window_, 0);
    // Without a window manager SDL keeps the desktop's size for the window it gives back.
    if (windowedWidth_ > 0) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
  } else {
    SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  needsRedraw_ = true;
}

void WindowDisplay::windowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      visible_ = false;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
      visible_ = true;
      needsRedraw_ = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      needsRedraw_ = true;
      break;
    default:
      break;
  }
}

bool WindowDisplay::lost() const {
  return x11ConnectionLost();
}

bool WindowDisplay::gone() const {
  return x11WindowDestroyed() || x11ConnectionLost();
}

}  // namespace host
