#pragma once
#include "platform/vga.h"

namespace host {

// What the drawing has noted as drawn (platform::Vga::drawn) since this watcher last took it.
// Whichever watcher asks first takes the screen's box and hands it to every watcher, so that
// two recordings at once (the window's key beside --record) each see every change. The frame
// loop's thread alone makes, takes and drops watchers.
class DrawnSince {
 public:
  DrawnSince();
  ~DrawnSince();
  DrawnSince(const DrawnSince&) = delete;
  DrawnSince& operator=(const DrawnSince&) = delete;

  // The box drawn in since the last take, or since this watcher was made.
  platform::PixelBox take(platform::Vga& vga);

 private:
  platform::PixelBox pending_;
};

}  // namespace host
