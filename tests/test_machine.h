#pragma once
// A machine for in-process tests: the PC powered on with a host that records what the program
// writes and hands out scripted keys, and a way to run the program to its end.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "platform/pc.h"
#include "program/machine_reset.h"
#include "program/observer.h"
#include "program/program_state.h"
#include "program/program_termination.h"

namespace testing_support {

class RecordingHost : public platform::Host, public program::Observer {
 public:
  std::string output;                  // bytes written to the real standard output
  std::string console;                 // bytes written to the console (the screen)
  std::deque<int> input;               // the real standard input; empty: at its end
  std::deque<std::uint16_t> waitKeys;  // keys that arrive when the program waits
  // Keys typed just before the poll with the given number (from 1).
  std::vector<std::pair<std::uint64_t, std::uint16_t>> pollKeys;
  std::uint64_t polls = 0;
  bool recordFrames = false;  // ask the program for a record of every frame
  std::vector<smear::FrameRecord> frames;
  int endings = 0;
  std::function<void()> onPoll;
  std::function<void()> onWait;    // when the program waits for a key, before one is given
  std::function<void()> onRead;    // when the program reads standard input, before it is read
  std::function<void()> onEnding;  // when the ending begins (the screen still as it was)

  bool keyboardPoll() override {
    ++polls;
    for (auto& [poll, code] : pollKeys) {
      if (poll == polls) platform::keyboardBios::typeKey(code);
    }
    if (onPoll) onPoll();
    return true;
  }
  bool waitForKey() override {
    if (onWait) onWait();
    if (waitKeys.empty()) return false;
    platform::keyboardBios::typeKey(waitKeys.front());
    waitKeys.pop_front();
    return true;
  }
  int readStandardInput() override {
    if (onRead) onRead();
    if (input.empty()) return -1;
    const int b = input.front();
    input.pop_front();
    return b;
  }
  void writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override {
    output.append(reinterpret_cast<const char*>(bytes), count);
  }
  void consoleOutput(std::uint8_t byte) override { console.push_back(static_cast<char>(byte)); }
  bool recordsFrames() const override { return recordFrames; }
  void frameDrawn(const smear::FrameRecord& r) override { frames.push_back(r); }
  void endingBegins() override {
    ++endings;
    if (onEnding) onEnding();
  }
};

// Power the machine on with this host.
inline void powerOn(RecordingHost& host, platform::MachineConfig config = {}) {
  program::resetMachine(config, &host, &host);
}

// Power on with handle 1 a stream: a report goes to host.output at once, with no key prompt.
inline void powerOnReportingToStream(RecordingHost& host, platform::MachineConfig config = {}) {
  config.handle1 = platform::HandleKind::Stream;
  powerOn(host, config);
  display::state.stdoutIsConsole = false;
}

// Run `body` and give the exit status it ended the program with, or -1 if it returned.
inline int exitStatusOf(const std::function<void()>& body) {
  program::state.ending = false;
  try {
    body();
  } catch (const program::ProgramTermination& end) {
    return end.exitStatus;
  }
  return -1;
}

}  // namespace testing_support
