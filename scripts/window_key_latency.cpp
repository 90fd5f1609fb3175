// How soon the window acts on a key: typed through the X server's test extension at random
// moments, Ctrl-Up and Ctrl-Down in turn, each answered by a new title; then Esc, answered by
// the end of the process. For scripts/window-benchmark.sh, which builds it.
//   window_key_latency WINDOW PID TIMES
// prints "title MEDIAN_MS MAX_MS" and, when the program ended in time, "end MS".
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using FakeKey = int (*)(Display*, unsigned, Bool, unsigned long);

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void press(Display* display, FakeKey fake, const std::vector<KeySym>& keys) {
  for (KeySym key : keys) fake(display, XKeysymToKeycode(display, key), True, CurrentTime);
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
    fake(display, XKeysymToKeycode(display, *k), False, CurrentTime);
  }
  XFlush(display);
}

// Until the window's title changes, at most a second; false when it does not.
bool waitForTitle(Display* display, Window window, Atom name) {
  const auto end = Clock::now() + std::chrono::seconds(1);
  const int descriptor = ConnectionNumber(display);
  while (Clock::now() < end) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.window == window &&
          event.xproperty.atom == name) {
        return true;
      }
    }
    pollfd fd{descriptor, POLLIN, 0};
    poll(&fd, 1, 10);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_key_latency WINDOW PID TIMES\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const pid_t pid = static_cast<pid_t>(std::atoi(argv[2]));
  const int times = std::atoi(argv[3]);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  const auto fake = xtst ? reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (fake == nullptr || display == nullptr) {
    std::fprintf(stderr, "window_key_latency: no display or no XTest\n");
    return 1;
  }
  XSelectInput(display, window, PropertyChangeMask);
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);

  std::mt19937 random(29);
  std::uniform_int_distribution<int> pauseMicroseconds(20'000, 60'000);
  std::vector<double> delays;
  for (int i = 0; i < times; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds(random)));
    XSync(display, True);  // nothing old is taken for the answer
    const auto typed = Clock::now();
    press(display, fake, {XK_Control_L, static_cast<KeySym>(i % 2 == 0 ? XK_Up : XK_Down)});
    if (!waitForTitle(display, window, name)) {
      std::fprintf(stderr, "window_key_latency: no new title after key %d\n", i);
      return 1;
    }
    delays.push_back(milliseconds(Clock::now() - typed));
  }
  std::sort(delays.begin(), delays.end());
  std::printf("title %.2f %.2f\n", delays[delays.size() / 2], delays.back());

  // Esc ends the program: the process's end answers it.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds(random)));
  const auto typed = Clock::now();
  press(display, fake, {XK_Escape});
  pollfd ended{process, POLLIN, 0};
  if (process >= 0 && poll(&ended, 1, 5000) == 1) {
    std::printf("end %.2f\n", milliseconds(Clock::now() - typed));
  }
  XCloseDisplay(display);
  return 0;
}
