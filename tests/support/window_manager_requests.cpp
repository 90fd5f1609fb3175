#include "window_manager_requests.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testing_support {

bool askWindowToClose(const std::string& windowId) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::stoul(windowId));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

std::vector<std::uint32_t> windowIconProperty(const std::string& windowId) {
  std::vector<std::uint32_t> items;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return items;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, static_cast<Window>(std::stoul(windowId)),
                         XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 24, False,
                         XA_CARDINAL, &type, &format, &count, &left, &data) == Success &&
      type == XA_CARDINAL && format == 32) {
    // Xlib gives 32-bit items as longs.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<std::uint32_t>(longs[i]));
  }
  if (data != nullptr) XFree(data);
  XCloseDisplay(display);
  return items;
}

}  // namespace testing_support
