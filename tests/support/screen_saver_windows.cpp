/*
 * Makes a plain X window for a test to hand over, and inspects windows and the root window from
 * outside. The window object keeps one display connection from construction to destruction, while
 * each free function opens and closes its own. Creation and destruction therefore end in XSync,
 * since requests still queued on one connection cannot be seen from another.
 */
#include "screen_saver_windows.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace testing_support {
namespace {

// A window that has gone fails the requests on it; that is an answer, not a reason to end.
int ignoreError(Display*, XErrorEvent*) {
  // Xlib ignores this value; returning at all lets the failed call report 0, where the default
  // handler would exit the process.
  return 0;
}

}  // namespace

// A window of 0 means either not made or already destroyed.
struct PlainXWindow::Connection {
  Display* display = nullptr;
  Window window = 0;
  std::string problem;
};

PlainXWindow::PlainXWindow(int width, int height, int x, int y)
    : connection_(std::make_unique<Connection>()) {
  Connection& c = *connection_;
  // Cleared so that an older failure is not reported as the reason below.
  errno = 0;
  c.display = XOpenDisplay(nullptr);
  if (c.display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    c.problem = std::string("cannot open the display '") + (name != nullptr ? name : "") + "'" +
                (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return;
  }
  c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), x, y,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                 WhitePixel(c.display, DefaultScreen(c.display)));
  XStoreName(c.display, c.window, "given");
  // Selected before mapping, or the MapNotify could be missed and the loop below would block
  // forever.
  XSelectInput(c.display, c.window, StructureNotifyMask);
  XMapWindow(c.display, c.window);
  XEvent event;
  do {
    XWindowEvent(c.display, c.window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  // The test wants nothing more of it: only the program's own wishes are left on it.
  XSelectInput(c.display, c.window, NoEventMask);
  XSync(c.display, False);
}

PlainXWindow::~PlainXWindow() {
  destroy();
  if (connection_->display != nullptr) XCloseDisplay(connection_->display);
}

bool PlainXWindow::made() const {
  return connection_->window != 0;
}

std::string PlainXWindow::problem() const {
  return connection_->problem;
}

unsigned long PlainXWindow::id() const {
  return connection_->window;
}

void PlainXWindow::destroy() {
  Connection& c = *connection_;
  // Covers a failed connection, and the destructor running after an explicit destroy().
  if (c.window == 0) return;
  XDestroyWindow(c.display, c.window);
  XSync(c.display, False);
  c.window = 0;
}

XWindowState xWindowState(unsigned long window) {
  XWindowState state;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return state;
  const auto previous = XSetErrorHandler(ignoreError);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) != 0) {
    state.exists = true;
    state.viewable = attributes.map_state == IsViewable;
    state.width = attributes.width;
    state.height = attributes.height;
    constexpr long kInput = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask;
    // all_event_masks joins the selections of all clients, so another connection's interest counts
    // too.
    state.takesInput = (attributes.all_event_masks & kInput) != 0;
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
      state.name = name;
      XFree(name);
    }
  }
  // The handler is process-wide, so it is put back; both queries waited for their replies, so
  // their errors have already arrived.
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return state;
}

unsigned long xRootWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  const Window root = DefaultRootWindow(display);
  XCloseDisplay(display);
  return root;
}

void clearXRootWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XClearWindow(display, DefaultRootWindow(display));
  // Closing also sends the queued clear request.
  XCloseDisplay(display);
}

}  // namespace testing_support
