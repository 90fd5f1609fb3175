/*
 * Answers the machine's requests from queues and counters that a test fills beforehand, and turns
 * the program's end into a plain return value. Hooks run before the matching queue is looked at,
 * except in the poll, where the scheduled keys are typed first. The start-up helpers build on one
 * another, each adding its settings once the machine has been reset.
 */
#include "fake_host.h"

#include <system_error>
#include <thread>
#include <utility>

#include "display/display_state.h"
#include "display/screen_mode.h"
#include "numeric/string_value.h"
#include "platform/interrupts.h"
#include "platform/keyboard_bios.h"
#include "program/machine_reset.h"
#include "program/program_state.h"
#include "program/program_termination.h"

namespace testing_support {

bool FakeHost::keyboardPoll() {
  // Raised before the search, so the first poll is number 1; entries sharing a number are all
  // typed, in list order.
  ++polls;
  for (const auto& [poll, code] : pollKeys) {
    if (poll == polls) platform::keyboardBios::typeKey(code);
  }
  if (onPoll) onPoll();
  return true;
}

bool FakeHost::waitForKey() {
  // A key the hook appends to waitKeys is delivered by this same wait.
  if (onWait) onWait();
  if (waitKeys.empty()) return false;
  platform::keyboardBios::typeKey(waitKeys.front());
  waitKeys.pop_front();
  return true;
}

int FakeHost::readStandardInput() {
  if (onRead) onRead();
  if (input.empty()) return -1;
  const int b = input.front();
  input.pop_front();
  return b;
}

void FakeHost::writeStandardOutput(const std::uint8_t* bytes, std::size_t count) {
  if (keepOutput) output.append(reinterpret_cast<const char*>(bytes), count);
}

void FakeHost::consoleOutput(std::uint8_t byte) {
  if (keepOutput) console.push_back(static_cast<char>(byte));
}

namespace {

class Thread final : public platform::SecondProcessor {
 public:
  explicit Thread(std::thread thread) : thread_(std::move(thread)) {}
  // Blocks until the work returns; destroying a std::thread that is still joinable would terminate
  // the process.
  ~Thread() override { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace

std::unique_ptr<platform::SecondProcessor> FakeHost::startSecondProcessor(void (*work)(void*),
                                                                          void* context) {
  if (!secondProcessor) return nullptr;
  try {
    return std::make_unique<Thread>(std::thread(work, context));
  } catch (const std::system_error&) {
    return nullptr;  // as the real hosts, where no thread is to be had
  }
}

void FakeHost::endingBegins() {
  ++endings;
  if (onEnding) onEnding();
}

void powerOn(FakeHost& host, platform::MachineConfig config) {
  program::resetMachine(config, &host, &host);
  // A request an earlier test raised is that test's.
  platform::interrupts::forgetTerminationRequest();
}

void powerOnReportingToStream(FakeHost& host, platform::MachineConfig config) {
  config.handle1 = platform::HandleKind::Stream;
  powerOn(host, config);
  // Set after powerOn, since the reset puts every module back to its power-on state.
  display::state.stdoutIsConsole = false;
}

void startInMode12(FakeHost& host, std::size_t stringBytes) {
  powerOnReportingToStream(host);
  numeric::setUpStringStorage(stringBytes);
  display::setScreenMode(display::ArgumentList{12});
}

FakeHost& quietHost() {
  static FakeHost host;
  return host;
}

FakeHost& freshQuietHost() {
  FakeHost& host = quietHost();
  // Assigning in place keeps the host's address while clearing its queues, hooks and counters.
  host = FakeHost{};
  host.keepOutput = false;
  return host;
}

int exitStatusOf(const std::function<void()>& body) {
  program::state.ending = false;
  try {
    // Only ProgramTermination is caught; any other exception reaches the caller.
    body();
  } catch (const program::ProgramTermination& end) {
    return end.exitStatus;
  }
  return -1;
}

}  // namespace testing_support
