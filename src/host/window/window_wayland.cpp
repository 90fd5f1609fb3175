/*
 * Makes a short-lived connection of its own to the compositor, lets a registry listener look for a
 * seat during one round trip, then closes it; a separate check compares the running SDL's version.
 */
#include "host/window/window_wayland.h"

#include <SDL.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace host {
namespace {

void noteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

// Empty but needed: libwayland aborts when an event arrives for a null listener entry.
void forgetGlobal(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kListener = {noteGlobal, forgetGlobal};

}  // namespace

WaylandDisplay probeWaylandDisplay() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return WaylandDisplay::Unreachable;
  bool seat = false;
  wl_registry* registry = wl_display_get_registry(display);
  // Nothing is called yet: noteGlobal sets `seat` while the round trip dispatches events.
  wl_registry_add_listener(registry, &kListener, &seat);
  // The compositor has announced every global it has once it answers this round trip.
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return WaylandDisplay::Unreachable;
  return seat ? WaylandDisplay::Usable : WaylandDisplay::WithoutSeat;
}

bool sdlCrashesWithoutSeat() {
  SDL_version linked;
  // Asks the library loaded at run time, which can differ from the headers compiled against.
  SDL_GetVersion(&linked);
  return SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) < SDL_VERSIONNUM(2, 30, 0);
}

}  // namespace host
