#pragma once
// The one host of the tests, the benchmarks and the fuzz targets: the PC's host and the
// program's observer in one, with nothing real behind it. It records what the program writes
// and observes, hands out the keys and input bytes a test gives it, and lets a test act at each
// moment the outside world is asked. Also the machine they all run on: the one way to power it
// on with this host and bring it to where the drawing starts, and to run a piece of the system
// to the end of the program.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc.h"
#include "program/observer.h"
#include "smear/smear_program.h"

namespace testing_support {

class FakeHost : public platform::Host, public program::Observer {
 public:
  // What the program writes is kept unless this is cleared (a fuzz target that runs millions
  // of inputs keeps only what it checks).
  bool keepOutput = true;
  std::string output;                  // bytes written to the real standard output
  std::string console;                 // bytes written to the console (the screen)
  int bells = 0;                       // the console bell, rung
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
  // Whether it lends the program a second processor, a thread of its own, as the real hosts
  // do where the machine has one.
  bool secondProcessor = false;

  bool keyboardPoll() override;
  bool waitForKey() override;
  int readStandardInput() override;
  void writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
  void consoleOutput(std::uint8_t byte) override;
  void bell() override { ++bells; }
  std::unique_ptr<platform::SecondProcessor> startSecondProcessor(void (*work)(void*),
                                                                  void* context) override;

  bool recordsFrames() const override { return recordFrames; }
  void frameDrawn(const smear::FrameRecord& record) override { frames.push_back(record); }
  void endingBegins() override;
};

// Power the machine on with this host: every module as at power-on (program::resetMachine).
void powerOn(FakeHost& host, platform::MachineConfig config = {});

// Power on with handle 1 a stream, as start-up would find it: a report goes to host.output at
// once, with no key prompt.
void powerOnReportingToStream(FakeHost& host, platform::MachineConfig config = {});

// The string storage of a full data area, as the program has it.
inline constexpr std::size_t kFullStringStorage = 21058;

// Powered on reporting to a stream, the string storage set up with `stringBytes`, and screen
// mode 12: where the program's drawing starts.
void startInMode12(FakeHost& host, std::size_t stringBytes = kFullStringStorage);

// The host of the benchmarks and the fuzz targets, which power the machine on over and over:
// one for the process. freshQuietHost makes it afresh for the next power-on: no keys, no
// hooks, and nothing the program writes kept.
FakeHost& quietHost();
FakeHost& freshQuietHost();

// Run `body` and give the exit status it ended the program with, or -1 if it returned. The
// machine may be used again afterwards, as if the ending had not run.
int exitStatusOf(const std::function<void()>& body);

}  // namespace testing_support
