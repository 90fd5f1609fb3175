#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/web/canvas_pixels.h"
#include "host/web/web_keyboard.h"

namespace host::web {

// Something the page hands the program's host: a key, or a press of one of its controls.
struct PageEvent {
  // ConfirmSpeed and KeepSpeed answer the page's question about a speed that flashes.
  enum class Kind { Key = 1, Faster, Slower, Uncapped, Pause, RunAgain, ConfirmSpeed, KeepSpeed };
  Kind kind = Kind::Key;
  BrowserKey key;  // for Kind::Key
};

// The browser page as the web host sees it: the canvas, the bar of controls, the state the
// page shows on its root element, and the events queued since the host last looked. The host
// calls it from inside the program's polls and waits; the two calls that wait give the browser
// its turn and come back later.
class Page {
 public:
  virtual ~Page() = default;

  // A steady clock, in milliseconds.
  virtual double milliseconds() = 0;

  // Draw the screen, of whose 640 x 480 pixels (4 bytes each: red, green, blue, alpha) only
  // those in the box have changed since it was last drawn.
  virtual void present(const std::uint8_t* rgba, const CanvasBox& changed) = 0;
  // The bar: frames drawn so far; the speed (frames a second, 0 for no cap) and the pause.
  virtual void showFrames(std::uint64_t frames) = 0;
  virtual void showSpeed(double framesPerSecond, bool paused) = 0;
  // A speed that makes the picture flash, waiting for the user to confirm it (answered by a
  // ConfirmSpeed or KeepSpeed event); nothing: no question is open.
  virtual void askToConfirmSpeed(std::optional<double> framesPerSecond) = 0;
  // "running" or "waiting" (for a key).
  virtual void showState(std::string_view state) = 0;
  // The program has ended with this exit status, said in words (endInWords); `canRunAgain`
  // offers to run it again.
  virtual void showEnd(int status, std::string_view words, bool canRunAgain) = 0;
  // A message for the user in place of the picture (a refused query string).
  virtual void showMessage(std::string_view message) = 0;
  // A line the program wrote to the console, for the browser's own console.
  virtual void log(std::string_view line) = 0;
  virtual void toggleFullscreen() = 0;
  // Offer the screen as a PNG download.
  virtual void saveScreenshot() = 0;
  // Whether the user asks for less motion: the program then waits, paused, to be started.
  virtual bool prefersLessMotion() = 0;

  // The oldest event not yet taken, if any.
  virtual std::optional<PageEvent> takeEvent() = 0;
  // Let the browser draw the page and handle its events; return at its next animation frame.
  virtual void nextAnimationFrame() = 0;
  // Let the browser run until an event is queued (at once if one is).
  virtual void waitForEvent() = 0;
};

}  // namespace host::web
