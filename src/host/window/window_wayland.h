#pragma once

namespace host {

// What the Wayland display that WAYLAND_DISPLAY names offers, as far as the window cares.
enum class WaylandDisplay {
  Unreachable,  // no compositor answers
  WithoutSeat,  // it answers, but offers no seat: no keyboard, no pointer
  Usable,
};

WaylandDisplay probeWaylandDisplay();

// Whether the SDL the program runs with crashes in SDL_Init on a compositor that offers no
// seat (before 2.30: libsdl-org/SDL#8898).
bool sdlCrashesWithoutSeat();

}  // namespace host
