#pragma once
// A quiet machine for fuzz targets: a host that swallows what the program writes and never
// delivers a key, and a way to run a piece of the system and learn whether it ended the
// program.
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/pc.h"
#include "runtime/machine_reset.h"
#include "runtime/program_termination.h"
#include "runtime/runtime_state.h"

namespace fuzzing {

class QuietHost : public platform::Host {
 public:
  void keyboardPoll() override {}
  bool waitForKey() override { return false; }
  int readStandardInput() override { return -1; }
  void writeStandardOutput(const std::uint8_t*, std::size_t) override {}
  // The ending restores the display: a target that checks what an error left on the screen
  // looks here, when the ending begins.
  void endingBegins() override {
    if (onEnding) onEnding();
  }
  std::function<void()> onEnding;
};

// Reads the fuzzer's bytes as a sequence of values.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  template <class T>
  T take() {
    T value{};
    const std::size_t n = std::min(sizeof(T), size_ - used_);
    std::memcpy(&value, data_ + used_, n);
    used_ += n;
    return value;
  }
  bool empty() const { return used_ == size_; }
  std::size_t remaining() const { return size_ - used_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

inline QuietHost& quietHost() {
  static QuietHost host;
  return host;
}

// Power on with handle 1 a stream (reports go nowhere) and no key prompt.
inline void powerOn(platform::MachineConfig config = {}) {
  config.handle1 = platform::HandleKind::Stream;
  runtime::resetMachine(config, &quietHost());
  runtime::state.stdoutIsConsole = false;
}

// Run body; the error number it ended the program with, or 0 when it returned.
inline int errorOf(const std::function<void()>& body) {
  runtime::state.ending = false;
  try {
    body();
  } catch (const runtime::ProgramTermination& end) {
    return end.exitStatus == 0 ? -1 : end.exitStatus;
  }
  return 0;
}

}  // namespace fuzzing
