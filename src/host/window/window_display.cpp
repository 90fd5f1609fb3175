#include "host/window/window_display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/window/window_given.h"
#include "host/window/window_icon.h"
#include "host/window/window_wayland.h"
#include "host/window/window_x11.h"

namespace host {
namespace {

constexpr int kWidth = 640, kGraphicsHeight = 480;

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// A Wayland display named by WAYLAND_DISPLAY is a socket in XDG_RUNTIME_DIR, unless the
// name is a path.
bool waylandSocketFound() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && (name[0] == '/' || isSet("XDG_RUNTIME_DIR"));
}

// The video drivers SDL tries, and the Wayland display left out for want of a seat.
struct VideoDrivers {
  std::string list;     // empty: none to try
  bool forced = false;  // by SDL_VIDEODRIVER in the environment
  bool waylandWithoutSeat = false;
};

// Only drivers that show something on a screen: SDL would otherwise fall back to drawing
// nowhere. SDL_VIDEODRIVER in the environment still chooses any, but never a Wayland display
// with no seat where SDL would crash: X11 (XWayland, if DISPLAY names it) serves instead.
VideoDrivers videoDrivers() {
  VideoDrivers drivers;
  std::string list;
  if (const char* forced = std::getenv("SDL_VIDEODRIVER"); forced != nullptr && *forced != '\0') {
    list = forced;
    drivers.forced = true;
  } else {
    if (isSet("DISPLAY")) list += "x11,";
    if (isSet("WAYLAND_DISPLAY") && waylandSocketFound()) list += "wayland,";
    list += "KMSDRM";
  }
  std::string kept;
  std::size_t from = 0;
  while (from <= list.size()) {
    std::size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    const std::string driver = list.substr(from, comma - from);
    from = comma + 1;
    if (driver == "wayland" && sdlCrashesWithoutSeat() &&
        probeWaylandDisplay() == WaylandDisplay::WithoutSeat) {
      drivers.waylandWithoutSeat = true;
      continue;
    }
    if (driver.empty()) continue;
    kept += (kept.empty() ? "" : ",") + driver;
  }
  drivers.list = kept;
  return drivers;
}

// Why no display answered, in plain words.
std::string noDisplay(const VideoDrivers& drivers) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string xNamed =
      isSet("DISPLAY") ? std::string("the display '") + x + "' that DISPLAY names" : "";
  std::string waylandNamed;
  if (isSet("WAYLAND_DISPLAY") && waylandSocketFound()) {
    waylandNamed = std::string("the Wayland display '") + wayland + "' that WAYLAND_DISPLAY names";
  }
  if (drivers.waylandWithoutSeat) {
    SDL_version linked;
    SDL_GetVersion(&linked);
    const std::string withoutSeat =
        waylandNamed + " offers no seat (no keyboard, no pointer), on which SDL " +
        std::to_string(linked.major) + "." + std::to_string(linked.minor) + "." +
        std::to_string(linked.patch) + " would crash";
    return xNamed.empty() ? withoutSeat : xNamed + " cannot be reached, and " + withoutSeat;
  }
  if (!xNamed.empty() && !waylandNamed.empty()) {
    return "neither " + xNamed + " nor " + waylandNamed + " can be reached";
  }
  if (!xNamed.empty()) return xNamed + " cannot be reached";
  if (!waylandNamed.empty()) return waylandNamed + " cannot be reached";
  if (isSet("WAYLAND_DISPLAY")) {
    return "WAYLAND_DISPLAY is set, but not XDG_RUNTIME_DIR, the folder of its socket";
  }
  return x == nullptr ? "DISPLAY is not set" : "DISPLAY is empty";
}

constexpr const char* kSuggestion = "; run with --headless to run without one";

std::string noDisplayMessage(const VideoDrivers& drivers) {
  return "cannot open a window: no display: " + noDisplay(drivers) + kSuggestion;
}

// The display answered, but the window or its pixels could not be had.
std::string noWindowMessage(const char* what) {
  return std::string("cannot open a window: ") + what + " (" + SDL_GetError() + ")" + kSuggestion;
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

// The largest whole scale whose window fits the desktop; `usable` its free part.
int largestScaleThatFits(SDL_Rect& usable) {
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 16;  // nothing known: no limit
  return std::max(1, std::min(usable.w / kWidth, usable.h / kGraphicsHeight));
}

// The scale asked for, unless the window would not fit the screen (its title bar off the top,
// and memory for pixels no one sees): then the largest that fits, and the user is told.
int windowScale(const Options& options) {
  SDL_Rect usable{};
  const int fits = largestScaleThatFits(usable);
  if (options.scale == 0) return fits;
  if (options.scale <= fits) return options.scale;
  std::fprintf(stderr,
               "smear: --scale %d makes a window of %d x %d, larger than the screen's %d x %d; "
               "the window takes scale %d, the largest that fits\n",
               options.scale, kWidth * options.scale, kGraphicsHeight * options.scale, usable.w,
               usable.h, fits);
  return fits;
}

// The menu entry's icons: the largest through SDL, which gives a window one, and on X11
// every size, for the window manager to choose the one it shows.
void showIcons(SDL_Window* window) {
  const std::vector<IconPixels> icons = windowIcons();
  if (icons.empty()) return;
  IconPixels largest = icons.back();
  if (SDL_Surface* surface =
          SDL_CreateRGBSurfaceWithFormatFrom(largest.argb.data(), largest.size, largest.size, 32,
                                             largest.size * 4, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
  }
  x11SetIcons(window, icons);
}

}  // namespace

bool WindowDisplay::startVideo(const char* drivers, SDL_HintPriority priority) {
  // The program's own handlers act on SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Where SDL shows the window's pixels through a renderer, it never waits for the display's
  // refresh.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers, priority);
  // On Wayland the window names the menu entry it belongs to, whose icon the desktop shows.
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", SMEAR_APP_ID, 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  // Should SDL's own window pixels serve on X11, they are the server's kind too, not a
  // renderer's. SDL_FRAMEBUFFER_ACCELERATION in the environment still chooses otherwise.
  if (const char* driver = SDL_GetCurrentVideoDriver();
      driver != nullptr && std::strcmp(driver, "x11") == 0) {
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  }
  return true;
}

std::unique_ptr<WindowDisplay> WindowDisplay::open(const Options& options, std::string& problem) {
  const VideoDrivers drivers = videoDrivers();
  // With no driver named SDL would try every one, the Wayland display left out as well.
  if (drivers.list.empty() ||
      !startVideo(drivers.list.c_str(), drivers.forced ? SDL_HINT_OVERRIDE : SDL_HINT_DEFAULT)) {
    problem = noDisplayMessage(drivers);
    return nullptr;
  }
  std::unique_ptr<WindowDisplay> display(new WindowDisplay);
  const int scale = windowScale(options);
  // Shown once it has its icons, so that the window manager has them from the start.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  display->window_ = SDL_CreateWindow("smear", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      kWidth * scale, kGraphicsHeight * scale, flags);
  if (display->window_ == nullptr) {
    problem = noWindowMessage("no window");
    return nullptr;
  }
  showIcons(display->window_);
  SDL_ShowWindow(display->window_);
  display->windowedWidth_ = kWidth * scale;
  display->windowedHeight_ = kGraphicsHeight * scale;
  watchX11Connection(display->window_);
  display->eventDescriptor_ = x11ConnectionDescriptor(display->window_);
  SDL_SetWindowMinimumSize(display->window_, kWidth / 4, kGraphicsHeight / 4);
  display->shared_ = X11SharedPixels::open(display->window_);
  if (display->shared_ == nullptr && SDL_GetWindowSurface(display->window_) == nullptr) {
    problem = noWindowMessage("no pixels for the window");
    return nullptr;
  }
  return display;
}

std::unique_ptr<WindowDisplay> WindowDisplay::adopt(const Options& options, std::string& problem) {
  const std::string cannot = "cannot draw into " + givenWindowName(options) + ": ";
  // A window given by its id is an X window, whatever else the desktop offers.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  if (!startVideo("x11")) {
    const char* x = std::getenv("DISPLAY");
    problem = cannot + "no display: " +
              (isSet("DISPLAY")
                   ? std::string("the display '") + x + "' that DISPLAY names cannot be reached"
               : x == nullptr ? std::string("DISPLAY is not set")
                              : std::string("DISPLAY is empty"));
    return nullptr;
  }
  std::unique_ptr<WindowDisplay> display(new WindowDisplay);
  const std::optional<unsigned long> window = findGivenWindow(options, problem);
  if (!window) {
    problem = cannot + problem;
    return nullptr;
  }
  // Gone by now, the window fails SDL's first request on it, which must not end the process.
  watchX11Window(*window);
  display->window_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(*window));
  if (display->window_ == nullptr || x11WindowDestroyed()) {
    problem = cannot + (display->window_ == nullptr ? std::string(SDL_GetError())
                                                    : std::string("it has gone"));
    return nullptr;
  }
  display->given_ = true;
  // Its destruction comes only as a raw event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  watchX11Connection(display->window_);
  followGivenWindow(display->window_);
  display->eventDescriptor_ = x11ConnectionDescriptor(display->window_);
  display->shared_ = X11SharedPixels::open(display->window_);
  if (display->shared_ == nullptr && SDL_GetWindowSurface(display->window_) == nullptr) {
    problem = cannot + "no pixels for it (" + SDL_GetError() + ")";
    return nullptr;
  }
  return display;
}

WindowDisplay::~WindowDisplay() {
  // A dead connection, or one on which requests for the window that went are still to fail:
  // the process ends soon, and SDL's quitting would meet Xlib's fatal handlers.
  if (gone()) return;
  shared_.reset();
  SDL_FreeSurface(staging_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool WindowDisplay::prepareCanvas(Canvas& canvas) {
  if (shared_ != nullptr) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);  // on X11 the size in pixels
    canvas.width = std::max(width, 1);
    canvas.height = std::max(height, 1);
    canvas.pixels = shared_->pixels(canvas.width, canvas.height, canvas.pitch, canvas.fresh);
    if (canvas.pixels != nullptr) return true;
    // The server takes this memory no more: SDL's window pixels from now on.
    shared_.reset();
  }
  // SDL gives new pixels after the window's size changed, perhaps before the event says so.
  SDL_Surface* const surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  canvas.fresh = surface != surface_ || surface->pixels != surfacePixels_ ||
                 surface->w != surfaceWidth_ || surface->h != surfaceHeight_;
  surface_ = surface;
  surfacePixels_ = surface->pixels;
  surfaceWidth_ = surface->w;
  surfaceHeight_ = surface->h;
  // Pixels that are not 32-bit are drawn in a copy that is blitted into them.
  if (surface->format->BytesPerPixel != sizeof(Texel)) {
    if (staging_ == nullptr || staging_->w != surface->w || staging_->h != surface->h) {
      SDL_FreeSurface(staging_);
      staging_ =
          SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
      canvas.fresh = true;
    }
    if (staging_ == nullptr) return false;
  }
  SDL_Surface* const drawn = surface->format->BytesPerPixel == sizeof(Texel) ? surface : staging_;
  canvas.pixels = static_cast<Texel*>(drawn->pixels);
  canvas.pitch = drawn->pitch / static_cast<int>(sizeof(Texel));
  canvas.width = drawn->w;
  canvas.height = drawn->h;
  canvasFormat_ = drawn->format;
  return true;
}

Texel WindowDisplay::texelOf(Texel rgb) const {
  const auto red = static_cast<std::uint8_t>(rgb >> 16),
             green = static_cast<std::uint8_t>(rgb >> 8), blue = static_cast<std::uint8_t>(rgb);
  return shared_ != nullptr ? shared_->pixelOf(red, green, blue)
                            : SDL_MapRGB(canvasFormat_, red, green, blue);
}

void WindowDisplay::present(const platform::Vga& vga) {
  if (gone()) {
    needsRedraw_ = false;
    return;
  }
  Canvas canvas;
  if (!prepareCanvas(canvas)) return;
  const bool everything = canvas.fresh || needsRedraw_;
  needsRedraw_ = false;
  convertChanges(vga, canvas, everything);
  if (sent_.empty()) return;
  if (shared_ != nullptr) {
    shared_->send(sent_.data(), static_cast<int>(sent_.size()));
    return;
  }
  if (staging_ != nullptr && surface_->format->BytesPerPixel != sizeof(Texel)) {
    for (SDL_Rect r : sent_) SDL_BlitSurface(staging_, &r, surface_, &r);
  }
  SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
}

void WindowDisplay::convertChanges(const platform::Vga& vga, const Canvas& canvas,
                                   bool everything) {
  sent_.clear();
  const SDL_Rect target = pictureRectangle(canvas.width, canvas.height);
  if (target.w <= 0 || target.h <= 0) return;
  TexelPalette palette = texelPalette(vga);
  for (Texel& t : palette) t = texelOf(t);
  const bool graphics = vga.biosMode == 0x12;
  if (graphics != showsGraphics_ || palette != shownPalette_) everything = true;
  if (!graphics && !everything && vga.textCells == shownText_) return;
  showsGraphics_ = graphics;
  shownPalette_ = palette;

  // The bars beside the picture, only when there are any.
  if (everything && (target.w != canvas.width || target.h != canvas.height)) {
    const Texel black = texelOf(0);
    for (int y = 0; y < canvas.height; ++y) {
      std::fill_n(canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.pitch, canvas.width,
                  black);
    }
  }
  Texel* const origin =
      canvas.pixels + static_cast<std::ptrdiff_t>(target.y) * canvas.pitch + target.x;
  if (graphics) {
    if (everything) pictureChanges_.forget();
    // A whole scale copies each pixel into a square; any other size stretches.
    const int scale = target.w / kWidth;
    const bool wholeScale =
        scale >= 1 && target.w == kWidth * scale && target.h == kGraphicsHeight * scale;
    for (const PictureRect& part : pictureChanges_.take(vga.planes)) {
      PictureRect out;
      if (wholeScale) {
        convertPlanarPart(vga, palette, origin, canvas.pitch, scale, part);
        out = PictureRect{part.x * scale, part.y * scale, part.width * scale, part.height * scale};
      } else {
        stretchPlanarPart(vga, palette, origin, canvas.pitch, target.w, target.h, part);
        out = stretchedRect(part, kWidth, kGraphicsHeight, target.w, target.h);
      }
      if (out.width > 0 && out.height > 0) {
        sent_.push_back(SDL_Rect{target.x + out.x, target.y + out.y, out.width, out.height});
      }
    }
  } else {
    convertTextScreen(vga, palette, origin, canvas.pitch, target.w, target.h);
    shownText_ = vga.textCells;
    sent_.push_back(target);
  }
  if (everything) sent_.assign(1, SDL_Rect{0, 0, canvas.width, canvas.height});
}

void WindowDisplay::toggleFullscreen() {
  if (gone() || given_) return;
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

void WindowDisplay::setTitle(const std::string& title) {
  if (gone() || given_) return;
  if (!x11SetTitle(window_, title)) SDL_SetWindowTitle(window_, title.c_str());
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
