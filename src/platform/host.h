#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// A processor beside the one the program runs on, lent by the host, which alone knows the real
// world's threads. Destroying it waits until the work it was given has returned.
class SecondProcessor {
 public:
  virtual ~SecondProcessor() = default;
};

// The real world as the PC sees it. One host object is chosen in main; the PC calls it from
// the moments at which a real PC would let the outside in: the keyboard poll, the wait for a
// key, the standard streams. What a host observes of the program itself (frames, the ending)
// is not the PC's business: that is the program layer's observer.
class Host {
 public:
  virtual ~Host() = default;

  // The program polls the keyboard (once per frame). The host delivers the keys that are due
  // into the keyboard buffer and presents the screen when that is due; a host that keeps a
  // pace waits here. Returns false once no input will ever come again (the window was
  // closed): the program then ends as at the end of redirected input.
  virtual bool keyboardPoll() = 0;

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

  // Run `work(context)` at once on a processor beside the program's, until it returns: for work
  // made ahead of the program, which shares with it only what `context` holds and touches
  // nothing else of the machine. None where the host has no second processor to give (the
  // process may use one processor, a thread cannot be made, a web page): the program then does
  // all of its work itself. Whoever asked makes `work` return before destroying the result.
  virtual std::unique_ptr<SecondProcessor> startSecondProcessor(void (*work)(void*),
                                                                void* context) {
    (void)work;
    (void)context;
    return nullptr;
  }
};

}  // namespace platform
