/*
 * Opens its own short-lived X connection, posts one WM_PROTOCOLS client message to the window, and
 * disconnects.
 */
#include "window_manager_requests.h"

#include <X11/Xlib.h>

namespace testing_support {

bool askWindowToClose(const std::string& windowId) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  // The id must be decimal: stoul in base 10 reads "0x1a" as 0.
  event.xclient.window = static_cast<Window>(std::stoul(windowId));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, the server delivers to the client that created the window.
  const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

}  // namespace testing_support
