#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/shared/frame_pacer.h"
#include "host/shared/key_script.h"
#include "host/web/canvas_pixels.h"
#include "host/web/flash_guard.h"
#include "host/web/page.h"
#include "host/web/web_keyboard.h"
#include "platform/host.h"

namespace host::web {

// What one run of the program on the page starts with.
struct WebRun {
  std::vector<ScriptedKey> keys;
  double framesPerSecond = 1000;  // 0: no cap
  // The query string's speed, which slowing down from no cap goes back to.
  double defaultFramesPerSecond = 1000;
  // Paused before the first frame, until the user starts it.
  bool startPaused = false;
};

// The program in a browser page: keys from the page's queue and the key script, the picture
// drawn on the canvas whenever the browser gets its turn, the frame rate kept by waiting for
// the browser's animation frames. The frame loop stays as it is: the host's poll hands the
// browser its turn about every 12 ms of drawing, and the wait for a key waits for the page's
// next event. A speed that the guard does not allow yet waits for the user's answer while the
// program goes on at the speed it had.
class WebHost final : public platform::Host {
 public:
  WebHost(Page& page, FlashGuard& guard, WebRun run);

  // Power the PC on and run the program to its end. Returns the exit status.
  int run();
  // After the end: serve the page's controls until it asks to run the program again.
  void waitForRunAgain();
  // The speed now, which the user may have changed.
  double framesPerSecond() const { return pacer_.rate(); }

  bool keyboardPoll() override;
  bool waitForKey() override;
  // The page has no standard input: handle 0 is always the console.
  int readStandardInput() override { return -1; }
  void writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
  void consoleOutput(std::uint8_t byte) override;

 private:
  PaceClock::time_point now();
  void lookAround();
  void yieldToBrowser();
  void present();
  void takeEvents();
  void handle(const PageEvent& event);
  void keyPressed(const BrowserKey& key);
  void setPaused(bool paused);
  void changeRate(double framesPerSecond);
  void waitOutPause();
  void consoleLine(std::uint8_t byte);

  Page& page_;
  FlashGuard& guard_;
  KeyScript script_;
  double askedFramesPerSecond_;
  FramePacer pacer_;
  double defaultFramesPerSecond_;
  bool startPaused_;
  std::uint64_t polls_ = 0;
  std::uint64_t pollsSinceLook_ = 0;
  PaceClock::time_point lastYield_;
  bool paused_ = false;
  bool runAgain_ = false;
  CanvasImage canvas_;
  std::string consoleText_;
};

// How a run with this exit status ended, for the page to say: "ended: a key was pressed",
// "ended: error 5, Illegal function call".
std::string endInWords(int status);

}  // namespace host::web
