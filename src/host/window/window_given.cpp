/*
 * Looks up the X window the picture goes into, and later selects the events SDL gets from it. Both
 * steps borrow the Xlib already loaded in the process and resolve its functions by name, so
 * nothing here links to Xlib directly. The lookup opens and closes its own connection; the event
 * selection works on SDL's, so it needs a window SDL already knows.
 */
#include "host/window/window_given.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

// The lookup's only request fails when the window is not there, and says so by its result.
int ignoreError(Display*, XErrorEvent*) {
  return 0;
}

// The cast checks nothing, so callers take the pointer type from Xlib's own declaration with
// decltype.
template <typename Function>
bool find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::string displayName() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr ? name : "";
}

}  // namespace

std::string givenWindowName(const Options& options) {
  if (!options.givenWindow) return "the root window";
  char hex[16];
  // At most 11 bytes: "0x", eight digits of a 32-bit value and the terminator.
  std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(*options.givenWindow));
  return std::string("window ") + hex;
}

std::optional<unsigned long> findGivenWindow(const Options& options, std::string& problem) {
  // SDL has loaded Xlib itself; take the same library, never a second one. The lookup has a
  // connection of its own, so that its error, if any, is nobody else's.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  decltype(&XOpenDisplay) openDisplay = nullptr;
  decltype(&XCloseDisplay) closeDisplay = nullptr;
  decltype(&XDefaultRootWindow) defaultRootWindow = nullptr;
  decltype(&XGetWindowAttributes) getWindowAttributes = nullptr;
  decltype(&XSetErrorHandler) setErrorHandler = nullptr;
  if (xlib == nullptr || !find(xlib, "XOpenDisplay", openDisplay) ||
      !find(xlib, "XCloseDisplay", closeDisplay) ||
      !find(xlib, "XDefaultRootWindow", defaultRootWindow) ||
      !find(xlib, "XGetWindowAttributes", getWindowAttributes) ||
      !find(xlib, "XSetErrorHandler", setErrorHandler)) {
    if (xlib != nullptr) dlclose(xlib);
    problem = "the X library is not loaded";
    return std::nullopt;
  }
  std::optional<unsigned long> window;
  if (Display* display = openDisplay(nullptr); display == nullptr) {
    problem = "the display '" + displayName() + "' cannot be opened";
  } else {
    const unsigned long id =
        options.givenWindow ? *options.givenWindow : defaultRootWindow(display);
    // The handler is shared by the whole process, and Xlib's default one exits on an error. The
    // request below waits for its reply, so its error has arrived before the old handler returns.
    const ErrorHandler previous = setErrorHandler(ignoreError);
    XWindowAttributes attributes;
    const bool exists = getWindowAttributes(display, id, &attributes) != 0;
    setErrorHandler(previous);
    closeDisplay(display);
    if (exists) {
      window = id;
    } else {
      problem = "there is no such window on the display '" + displayName() + "'";
    }
  }
  dlclose(xlib);
  return window;
}

void followGivenWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version before filling the struct, so it must be set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  decltype(&XSelectInput) selectInput = nullptr;
  decltype(&XSync) sync = nullptr;
  if (find(xlib, "XSelectInput", selectInput) && find(xlib, "XSync", sync)) {
    // This replaces the connection's whole event mask for the window, rather than adding to it.
    selectInput(info.info.x11.display, info.info.x11.window, StructureNotifyMask | ExposureMask);
    // Sends the request now; False keeps events already queued for SDL.
    sync(info.info.x11.display, False);
  }
  dlclose(xlib);
}

}  // namespace host
