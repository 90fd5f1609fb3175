#pragma once
// What a screen saver does with X windows, on the display DISPLAY names, without the test
// seeing Xlib's macros (which break GoogleTest's names).
#include <memory>
#include <string>

namespace testing_support {

// How a window stands, as the test checks it.
struct XWindowState {
  bool exists = false;
  bool viewable = false;
  int width = 0, height = 0;
  std::string name;
  // Whether any client listens to its keys, buttons, pointer or focus.
  bool takesInput = false;
};

// A plain window of its own, as a screen saver makes one for its hack: white until drawn
// into, named "given", at (x, y) of the screen. Destroyed with the object, unless destroy()
// did it first.
class PlainXWindow {
 public:
  PlainXWindow(int width, int height, int x = 0, int y = 0);
  PlainXWindow(const PlainXWindow&) = delete;
  PlainXWindow& operator=(const PlainXWindow&) = delete;
  ~PlainXWindow();

  bool made() const;
  // Why it was not made.
  std::string problem() const;
  unsigned long id() const;
  void destroy();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

// The window's state, seen from a connection of the test's own.
XWindowState xWindowState(unsigned long window);

// The root window of the display (0 when it cannot be opened).
unsigned long xRootWindow();

// Paint the root window with its background again.
void clearXRootWindow();

}  // namespace testing_support
