#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// What the program reports about each finished frame on the PC's diagnostic port.
// Reals are the Single values as the program holds them.
struct FrameRecord {
  std::uint64_t frame = 0;  // counted from 1
  float phase[4] = {};
  float ampY = 0, ampX = 0, blobX = 0, blobY = 0, blobColor = 0, radius = 0;
  float targetX = 0, targetY = 0;
  int color = 0, r = 0;
  int blockLeft = 0, blockTop = 0, blockWidth = 0, blockHeight = 0;
  int drawX = 0, drawY = 0;
};

// The real world as the PC sees it. One host object is chosen in main; the PC calls it from
// the moments at which a real PC would let the outside in: the keyboard poll, the wait for a
// key, the standard streams.
class Host {
 public:
  virtual ~Host() = default;

  // The program polls the keyboard (once per frame). The host delivers the keys that are due
  // into the keyboard buffer and presents the screen when that is due.
  virtual void keyboardPoll() = 0;

  // The program waits for a key and the keyboard buffer is empty. The host returns once it has
  // delivered a key (or something else may have changed); it returns false when no key will
  // ever come, and the program then ends as at the end of redirected input.
  virtual bool waitForKey() = 0;

  // One byte of the real standard input, or -1 at its end.
  virtual int readStandardInput() = 0;

  // Bytes for the real standard output. Failures are the host's to handle: the program never
  // learns of them.
  virtual void writeStandardOutput(const std::uint8_t* bytes, std::size_t count) = 0;

  // A byte written to the console (the emulated screen); a host may copy it for a person.
  virtual void consoleOutput(std::uint8_t) {}

  // The console bell.
  virtual void bell() {}

  // A frame has been drawn (only called when the host asked for frame records).
  virtual void frameDrawn(const FrameRecord&) {}

  // The program's ending has begun; the screen still shows the last picture.
  virtual void endingBegins() {}

  // The process is about to leave without returning to main (a fault): write out what the
  // host still holds.
  virtual void finish() {}
};

}  // namespace platform
