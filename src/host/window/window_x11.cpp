#include "host/window/window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <bit>

namespace host {
namespace {

// Xlib calls the handlers with no way to pass a context, so what they note lives here.
std::atomic<bool> windowDestroyed{false};
std::atomic<bool> connectionLost{false};
Window watchedWindow = 0;
// Requests of the shared memory extension that failed: a server that cannot reach this
// program's memory (one on another machine) refuses the segment.
std::atomic<int> sharingOpcode{-1};
std::atomic<bool> sharingFailed{false};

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
  if (error->request_code == sharingOpcode) sharingFailed = true;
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

// An X window's display and id, with the Xlib calls that set its properties, from the library
// SDL loaded (never a second one); nothing for a window that is not an X one, or a library
// without those calls.
class WindowProperties {
 public:
  explicit WindowProperties(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    xlib_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib_ == nullptr) return;
    internAtom_ = reinterpret_cast<decltype(&XInternAtom)>(dlsym(xlib_, "XInternAtom"));
    changeProperty_ = reinterpret_cast<decltype(&XChangeProperty)>(dlsym(xlib_, "XChangeProperty"));
    flush_ = reinterpret_cast<decltype(&XFlush)>(dlsym(xlib_, "XFlush"));
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
  }
  WindowProperties(const WindowProperties&) = delete;
  WindowProperties& operator=(const WindowProperties&) = delete;
  ~WindowProperties() {
    if (xlib_ != nullptr) dlclose(xlib_);
  }

  bool usable() const {
    return internAtom_ != nullptr && changeProperty_ != nullptr && flush_ != nullptr;
  }
  Atom atom(const char* name) const { return internAtom_(display_, name, False); }
  void set(Atom property, Atom type, int format, const void* items, int count) const {
    changeProperty_(display_, window_, property, type, format, PropModeReplace,
                    static_cast<const unsigned char*>(items), count);
  }
  void flush() const { flush_(display_); }

 private:
  void* xlib_ = nullptr;
  decltype(&XInternAtom) internAtom_ = nullptr;
  decltype(&XChangeProperty) changeProperty_ = nullptr;
  decltype(&XFlush) flush_ = nullptr;
  Display* display_ = nullptr;
  Window window_ = 0;
};

}  // namespace

void watchX11Window(unsigned long window) {
  // SDL has loaded Xlib itself; take the same library, never a second one.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  const auto setError = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  watchedWindow = window;
  if (setError != nullptr) setError(noteError);
  dlclose(xlib);
}

void watchX11Connection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watchX11Window(info.info.x11.window);
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  const auto setIoError = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  const auto setIoErrorExit =
      reinterpret_cast<SetIoErrorExitHandler>(dlsym(xlib, "XSetIOErrorExitHandler"));
  // Without the exit handler (Xlib before 1.7) a lost connection still ends the process.
  if (setIoError != nullptr && setIoErrorExit != nullptr) {
    setIoError(noteLostConnection);
    setIoErrorExit(info.info.x11.display, stayAlive, nullptr);
  }
  dlclose(xlib);
}

void x11NoteEvent(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message.msg.x11.event;
  if (event.type == DestroyNotify && event.xdestroywindow.window == watchedWindow) {
    windowDestroyed = true;
  }
}

bool x11WindowDestroyed() {
  return windowDestroyed;
}
bool x11ConnectionLost() {
  return connectionLost;
}

bool x11SetTitle(SDL_Window* window, const std::string& utf8) {
  const WindowProperties properties(window);
  if (!properties.usable()) return false;
  if (connectionLost) return true;
  const auto set = [&](Atom property, Atom type, const std::string& text) {
    properties.set(property, type, 8, text.data(), static_cast<int>(text.size()));
  };
  // What window managers show; the older name, in Latin-1, for those that know no other,
  // with each character past ASCII as "-".
  set(properties.atom("_NET_WM_NAME"), properties.atom("UTF8_STRING"), utf8);
  std::string latin;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      latin += static_cast<char>(byte);
    } else if ((byte & 0xC0) == 0xC0) {
      latin += '-';  // the first byte of a character; the rest are left out
    }
  }
  set(XA_WM_NAME, XA_STRING, latin);
  properties.flush();
  return true;
}

bool x11SetIcons(SDL_Window* window, const std::vector<IconPixels>& icons) {
  const WindowProperties properties(window);
  if (!properties.usable()) return false;
  if (connectionLost) return true;
  // Each icon as its width, its height and its pixels; Xlib takes 32-bit items as longs.
  std::vector<long> items;
  for (const IconPixels& icon : icons) {
    items.push_back(icon.size);
    items.push_back(icon.size);
    for (const std::uint32_t pixel : icon.argb) items.push_back(static_cast<long>(pixel));
  }
  properties.set(properties.atom("_NET_WM_ICON"), XA_CARDINAL, 32, items.data(),
                 static_cast<int>(items.size()));
  return true;
}

int x11ConnectionDescriptor(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

// The Xlib and shared memory calls, from the libraries SDL loaded.
struct X11SharedPixels::Connection {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  int redShift = 0, greenShift = 0, blueShift = 0;
  std::uint32_t opaque = 0;  // the bits of a 32-bit visual's alpha
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool sent = false;           // sent pixels that the server may not have read yet
  unsigned long lastSend = 0;  // the number of the request that reads them last

  void* xlib = nullptr;
  void* xext = nullptr;
  decltype(&XQueryExtension) queryExtension = nullptr;
  decltype(&XGetWindowAttributes) getWindowAttributes = nullptr;
  decltype(&XCreateGC) createGC = nullptr;
  decltype(&XFreeGC) freeGC = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XFlush) flush = nullptr;
  decltype(&XEventsQueued) eventsQueued = nullptr;
  decltype(&XNextRequest) nextRequest = nullptr;
  decltype(&XLastKnownRequestProcessed) lastKnownRequestProcessed = nullptr;
  decltype(&XShmQueryExtension) shmQueryExtension = nullptr;
  decltype(&XShmCreateImage) shmCreateImage = nullptr;
  decltype(&XShmAttach) shmAttach = nullptr;
  decltype(&XShmDetach) shmDetach = nullptr;
  decltype(&XShmPutImage) shmPutImage = nullptr;

  ~Connection() {
    if (xext != nullptr) dlclose(xext);
    if (xlib != nullptr) dlclose(xlib);
  }

  bool load() {
    // SDL has loaded Xlib itself; take the same libraries, never second copies.
    xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    xext = dlopen("libXext.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr || xext == nullptr) return false;
    return find(xlib, "XQueryExtension", queryExtension) &&
           find(xlib, "XGetWindowAttributes", getWindowAttributes) &&
           find(xlib, "XCreateGC", createGC) && find(xlib, "XFreeGC", freeGC) &&
           find(xlib, "XSync", sync) && find(xlib, "XFlush", flush) &&
           find(xlib, "XEventsQueued", eventsQueued) && find(xlib, "XNextRequest", nextRequest) &&
           find(xlib, "XLastKnownRequestProcessed", lastKnownRequestProcessed) &&
           find(xext, "XShmQueryExtension", shmQueryExtension) &&
           find(xext, "XShmCreateImage", shmCreateImage) && find(xext, "XShmAttach", shmAttach) &&
           find(xext, "XShmDetach", shmDetach) && find(xext, "XShmPutImage", shmPutImage);
  }

  template <typename Function>
  static bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
  }

  // A mask of eight bits: where it lies.
  static bool channel(unsigned long mask, int& shift) {
    if (mask == 0) return false;
    shift = std::countr_zero(mask);
    return mask == 0xFFul << shift && shift <= 24;
  }

  // The pixels and the segment they live in, shared with the server; false when it cannot
  // share them.
  bool create(int width, int height) {
    image = shmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                           &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    const int nativeOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (image->bits_per_pixel != 32 || image->byte_order != nativeOrder) {
      destroyImage();
      return false;
    }
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height,
                           IPC_CREAT | 0600);
    if (segment.shmid < 0) {
      destroyImage();
      return false;
    }
    void* memory = shmat(segment.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
      shmctl(segment.shmid, IPC_RMID, nullptr);
      destroyImage();
      return false;
    }
    segment.shmaddr = image->data = static_cast<char*>(memory);
    segment.readOnly = False;
#ifdef MADV_POPULATE_WRITE
    // Every page is written soon: taking them all in one go costs less than a fault each.
    madvise(memory, static_cast<std::size_t>(image->bytes_per_line) * height, MADV_POPULATE_WRITE);
#endif
    sharingFailed = false;
    shmAttach(display, &segment);
    sync(display, False);
    // The segment goes with the last detach, even if the program is killed.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (sharingFailed || connectionLost) {
      shmdt(segment.shmaddr);
      destroyImage();
      return false;
    }
    sent = false;
    return true;
  }

  // No need to wait for the server: it keeps its own mapping of the segment until it has
  // read the pixels and acted on the detach.
  void release() {
    if (image == nullptr) return;
    if (!connectionLost) shmDetach(display, &segment);
    shmdt(segment.shmaddr);
    destroyImage();
  }

  void destroyImage() {
    image->data = nullptr;  // the segment's, not Xlib's to free
    XDestroyImage(image);
    image = nullptr;
  }
};

std::unique_ptr<X11SharedPixels> X11SharedPixels::open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  auto c = std::make_unique<Connection>();
  if (!c->load()) return nullptr;
  c->display = info.info.x11.display;
  c->window = info.info.x11.window;
  int opcode = 0, firstEvent = 0, firstError = 0;
  if (!c->shmQueryExtension(c->display) ||
      !c->queryExtension(c->display, "MIT-SHM", &opcode, &firstEvent, &firstError)) {
    return nullptr;
  }
  sharingOpcode = opcode;
  XWindowAttributes attributes;
  if (c->getWindowAttributes(c->display, c->window, &attributes) == 0) return nullptr;
  c->visual = attributes.visual;
  c->depth = attributes.depth;
  const Visual& v = *c->visual;
  if (!Connection::channel(v.red_mask, c->redShift) ||
      !Connection::channel(v.green_mask, c->greenShift) ||
      !Connection::channel(v.blue_mask, c->blueShift)) {
    return nullptr;
  }
  if (c->depth == 32) {
    c->opaque = ~static_cast<std::uint32_t>(v.red_mask | v.green_mask | v.blue_mask);
  }
  // Whether the server takes this program's memory at all, with the window's size now.
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);  // on X11 the size in pixels
  if (!c->create(std::max(width, 1), std::max(height, 1))) return nullptr;
  c->gc = c->createGC(c->display, c->window, 0, nullptr);
  return std::unique_ptr<X11SharedPixels>(new X11SharedPixels(std::move(c)));
}

X11SharedPixels::X11SharedPixels(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

X11SharedPixels::~X11SharedPixels() {
  connection_->release();
  if (!connectionLost) connection_->freeGC(connection_->display, connection_->gc);
}

std::uint32_t* X11SharedPixels::pixels(int width, int height, int& pitch, bool& fresh) {
  Connection& c = *connection_;
  fresh = false;
  if (c.image != nullptr && (c.image->width != width || c.image->height != height)) {
    c.release();
  }
  if (c.image == nullptr) {
    if (!c.create(width, height)) return nullptr;
    fresh = true;
  } else if (c.sent) {
    // Long done, as a rule, the last send being a present ago: the server said so with the
    // event it sends when it has read the pixels, which reading what has arrived takes in
    // without waiting. Only when it has not come yet, wait for the server.
    c.eventsQueued(c.display, QueuedAfterReading);
    if (c.lastKnownRequestProcessed(c.display) < c.lastSend) c.sync(c.display, False);
    c.sent = false;
  }
  pitch = c.image->bytes_per_line / 4;
  return reinterpret_cast<std::uint32_t*>(c.image->data);
}

std::uint32_t X11SharedPixels::pixelOf(std::uint8_t red, std::uint8_t green,
                                       std::uint8_t blue) const {
  const Connection& c = *connection_;
  return static_cast<std::uint32_t>(red) << c.redShift |
         static_cast<std::uint32_t>(green) << c.greenShift |
         static_cast<std::uint32_t>(blue) << c.blueShift | c.opaque;
}

void X11SharedPixels::send(const SDL_Rect* rects, int count) {
  Connection& c = *connection_;
  if (c.image == nullptr) return;
  if (count == 0) return;
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    const bool last = i == count - 1;
    if (last) c.lastSend = c.nextRequest(c.display);
    // The last asks for the event that says it is done (SDL passes it over).
    c.shmPutImage(c.display, c.window, c.gc, c.image, r.x, r.y, r.x, r.y,
                  static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), last ? True : False);
  }
  c.flush(c.display);
  c.sent = true;
}

}  // namespace host
