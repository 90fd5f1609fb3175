#include "host/window_x11.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

namespace host {
namespace {

// Xlib calls the handlers with no way to pass a context, so what they note lives here.
std::atomic<bool> windowDestroyed{false};
std::atomic<bool> connectionLost{false};
Window watchedWindow = 0;

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);
using IoErrorExitHandler = void (*)(Display*, void*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using SetIoErrorExitHandler = void (*)(Display*, IoErrorExitHandler, void*);

constexpr unsigned char kBadWindow = 3, kBadDrawable = 9;

// Errors are answers to requests; a window that has gone makes every request on it fail.
int noteError(Display*, XErrorEvent* error) {
  if ((error->error_code == kBadWindow || error->error_code == kBadDrawable) &&
      error->resourceid == watchedWindow) {
    windowDestroyed = true;
  }
  return 0;
}

int noteLostConnection(Display*) {
  connectionLost = true;
  return 0;
}

// Returning leaves the connection marked dead; Xlib's calls on it then fail at once.
void stayAlive(Display*, void*) {
  connectionLost = true;
}

}  // namespace

void watchX11Connection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // SDL has loaded Xlib itself; take the same library, never a second one.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  const auto setError = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  const auto setIoError = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  const auto setIoErrorExit =
      reinterpret_cast<SetIoErrorExitHandler>(dlsym(xlib, "XSetIOErrorExitHandler"));
  watchedWindow = info.info.x11.window;

  if (setError != nullptr) setError(noteError);
  // Without the exit handler (Xlib before 1.7) a lost connection still ends the process.
  if (setIoError != nullptr && setIoErrorExit != nullptr) {
    setIoError(noteLostConnection);
    setIoErrorExit(info.info.x11.display, stayAlive, nullptr);
  }
  dlclose(xlib);
}

bool x11WindowDestroyed() {
  return windowDestroyed;
}
bool x11ConnectionLost() {
  return connectionLost;
}

}  // namespace host
