/*
 * Connects the program to the real system: standard input and output go through descriptors 0 and
 * 1, console bytes are copied to stderr, and drawn frames feed a recorder and a tab-separated
 * trace. RunFiles::open has to run before a CommonHost is built, because the constructor decides
 * from the open record file whether to make a recorder. Failures meet in failure_, which keeps the
 * first one. runProgram sets up the machine, runs the program and turns what complete() returns
 * into a message and an exit status.
 */
#include "host/common_host.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/console_detection.h"
#include "host/png_writer.h"
#include "host/screen_image.h"
#include "host/signal_wait.h"
#include "host/standard_descriptors.h"
#include "platform/pc.h"
#include "program/exit_status.h"
#include "program/machine_reset.h"
#include "program/program_termination.h"
#include "program/startup.h"

namespace host {
namespace {

char* hex8(char* out, float value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint32_t bits = 0;
  __builtin_memcpy(&bits, &value, 4);
  for (int i = 7; i >= 0; --i) {
    out[i] = kDigits[bits & 15];
    bits >>= 4;
  }
  return out + 8;
}

char* decimal(char* out, std::int64_t value) {
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  // Remainders come out lowest digit first, so 120 is gathered as 0, 2, 1 and copied out in
  // reverse. The do loop runs once even for zero, which gives "0".
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

}  // namespace

// The first path that fails ends the opening; the files after it stay unopened.
std::string RunFiles::open(const Options& options) {
  if (!options.traceFile.empty()) {
    if (std::string error = trace.open(options.traceFile); !error.empty()) return error;
  }
  if (!options.screenshotFile.empty()) {
    if (std::string error = screenshot.open(options.screenshotFile); !error.empty()) return error;
  }
  if (!options.recordFile.empty()) return record.open(options.recordFile);
  return "";
}

CommonHost::CommonHost(const Options& options, RunFiles& files)
    : options_(options),
      script_(options.keys),
      files_(files),
      stderrIsTerminal_(isatty(2) == 1 && !standardDescriptorWasClosed(2)) {
  if (files.record.isOpen()) {
    recorder_ = std::make_unique<GifRecorder>(files.record, options.framesPerImage);
  }
}

int CommonHost::readStandardInput() {
  if (standardDescriptorWasClosed(0)) {
    // Closed from the start: no byte can be read, as from a descriptor that is not there.
    if (failure_.empty()) failure_ = "standard input cannot be read: it is closed";
    return -1;
  }
  for (;;) {
    // A termination request while the read would block ends the wait; the program then acts
    // on the request.
    if (!waitForStandardInput()) return -1;
    std::uint8_t byte = 0;
    const ssize_t n = ::read(0, &byte, 1);
    if (n == 1) return byte;
    if (n == 0) return -1;
    // Another signal, or a descriptor that someone else made non-blocking: wait again.
    if (errno == EINTR || errno == EAGAIN) continue;
    // Unreadable (a directory, a read error): the input ends there, and the run is a failure
    // that the end reports, not a normal end.
    if (failure_.empty())
      failure_ = std::string("standard input cannot be read: ") + std::strerror(errno);
    return -1;
  }
}

// Returns only for input or an interruption; a wait that ends with nothing starts again.
bool CommonHost::waitForStandardInput() {
  pollfd input{0, POLLIN, 0};
  for (;;) {
    switch (waitForInput(&input, 1)) {
      case WaitOutcome::Ready:
        return true;
      case WaitOutcome::Interrupted:
        return false;
      case WaitOutcome::Nothing:
        break;
    }
  }
}

void CommonHost::noteFailure(const std::string& failure) {
  if (failure_.empty()) failure_ = failure;
}

void CommonHost::writeStandardOutput(const std::uint8_t* bytes, std::size_t count) {
  // A short write moves on by what was taken and tries the rest. Once marked broken, output is
  // dropped for the remainder of the run.
  while (count > 0 && !stdoutBroken_) {
    const ssize_t n = ::write(1, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A closed pipe or a full disk: the program never learns of it and goes on.
      stdoutBroken_ = true;
    }
  }
}

void CommonHost::consoleOutput(std::uint8_t byte) {
  // Carriage returns are dropped, so a CR LF pair arrives as a plain line feed.
  if (!stderrIsTerminal_ || byte == '\r') return;
  if (progress_) progress_->clear();
  std::fputc(byte, stderr);
}

void CommonHost::showProgress(std::uint64_t totalFrames) {
  if (totalFrames > 0 && stderrIsTerminal_) {
    progress_ = std::make_unique<ProgressLine>(totalFrames, true);
  }
}

bool CommonHost::recordsFrames() const {
  return !options_.traceFile.empty() || recorder_ != nullptr;
}

void CommonHost::frameDrawn(const smear::FrameRecord& r) {
  if (recorder_) recorder_->frameDrawn(platform::pc.vga);
  std::FILE* f = files_.trace.stream();
  if (f == nullptr) return;
  // Room for the longest line: 20 characters for the frame number, 12 reals of 9 with their tabs,
  // 8 integers of at most 12 and the line feed make 225. New columns have to fit in the 31 left.
  char line[256];
  char* p = decimal(line, static_cast<std::int64_t>(r.frame));
  const float reals[] = {r.phase[0], r.phase[1], r.phase[2],  r.phase[3], r.ampY,    r.ampX,
                         r.blobX,    r.blobY,    r.blobColor, r.radius,   r.targetX, r.targetY};
  for (float v : reals) {
    *p++ = '\t';
    p = hex8(p, v);
  }
  const int integers[] = {r.color,      r.r,           r.blockLeft, r.blockTop,
                          r.blockWidth, r.blockHeight, r.drawX,     r.drawY};
  for (int v : integers) {
    *p++ = '\t';
    p = decimal(p, v);
  }
  *p++ = '\n';
  std::fwrite(line, 1, static_cast<std::size_t>(p - line), f);
}

void CommonHost::endingBegins() {
  if (recorder_) recorder_->stop(platform::pc.vga);
  if (!files_.screenshot.isOpen()) return;  // none asked for, or already written
  const std::string error = writeIndexedPng(captureScreen(platform::pc.vga), files_.screenshot);
  if (!error.empty() && failure_.empty()) failure_ = error;
}

void CommonHost::finish() {
  complete();
}

// When both files fail here, the trace's message wins because it is tried first; a failure noted
// earlier beats either.
std::string CommonHost::complete() {
  if (files_.trace.isOpen()) {
    const std::string error = files_.trace.commit();
    if (!error.empty() && failure_.empty()) failure_ = error;
  }
  if (recorder_) {
    const std::string error = recorder_->finish(platform::pc.vga);
    if (!error.empty() && failure_.empty()) failure_ = error;
  }
  if (progress_) progress_->clear();
  std::fflush(stderr);
  return failure_;
}

int runProgram(const Options& options, CommonHost& host) {
  platform::MachineConfig machine = options.machine;
  machine.handle0 = handleKindFor(options.stdinChoice, 0);
  machine.handle1 = handleKindFor(options.stdoutChoice, 1);
  for (char** entry = environ; *entry != nullptr; ++entry) machine.environment.emplace_back(*entry);
  // The same object serves twice, as the machine's host and as the program's observer.
  program::resetMachine(machine, &host, &host);
  int status = program::kExitNormal;
  try {
    program::startProgram();
  } catch (const program::ProgramTermination& end) {
    status = end.exitStatus;
  }
  if (const std::string failure = host.complete(); !failure.empty()) {
    std::fprintf(stderr, "smear: %s\n", failure.c_str());
    // Only a normal ending is overridden: a run stopped by SIGINT keeps its 130 even if a file
    // failed.
    if (status == program::kExitNormal) status = program::kExitHostFailure;
  }
  return status;
}

}  // namespace host
