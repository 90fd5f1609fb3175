#include "host/run/common_host.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/output/png_writer.h"
#include "host/output/trace_line.h"
#include "host/posix/signal_wait.h"
#include "host/posix/standard_descriptors.h"
#include "host/posix/write_all.h"
#include "host/run/second_processor.h"
#include "host/shared/number_text.h"
#include "host/shared/screen_image.h"
#include "host/shared/visible_byte.h"
#include "platform/interrupts.h"
#include "platform/pc.h"

namespace host {
namespace {

// A recording expected to take more than this is said so at the start.
constexpr std::uint64_t kLargeRecording = 1'000'000'000;

}  // namespace

CommonHost::CommonHost(const Options& options, RunFiles& files)
    : options_(options),
      script_(options.keys),
      files_(files),
      stderrIsTerminal_(isatty(2) == 1 && !standardDescriptorWasClosed(2)) {
  if (files.record.isOpen()) {
    recorder_ = std::make_unique<ScreenRecorder>(files.record, options.framesPerImage,
                                                 options.recordingFormat());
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
  // The program never learns of a failure, as DOS would not tell it: a reader gone is the
  // SIGPIPE request, a full disk a failure that ends the run.
  if (stdoutBroken_) return;
  const int error = writeOutput(1, bytes, count);
  if (error == 0) return;
  stdoutBroken_ = true;
  if (error == EPIPE) {
    platform::interrupts::noteTerminationRequest(SIGPIPE);
  } else if (error != EINTR) {
    noteFailure(std::string("cannot write standard output: ") + std::strerror(error));
    stdoutFailed_ = true;
  }
}

std::unique_ptr<platform::SecondProcessor> CommonHost::startSecondProcessor(void (*work)(void*),
                                                                            void* context) {
  return startThreadBeside(work, context);
}

void CommonHost::consoleOutput(std::uint8_t byte) {
  if (!stderrIsTerminal_ || byte == '\r') return;
  if (progress_) progress_->clear();
  std::string shown;
  appendVisible(shown, byte);
  std::fputs(shown.c_str(), stderr);
}

bool CommonHost::outputFailed() const {
  return stdoutFailed_ || files_.trace.failed() || (recorder_ && recorder_->failed());
}

void CommonHost::showProgress(std::uint64_t totalFrames) {
  if (totalFrames == 0 || !stderrIsTerminal_) return;
  progress_ =
      std::make_unique<ProgressLine>(totalFrames, true, recorder_.get(), options_.framesPerImage);
  if (!recorder_) return;
  const std::uint64_t expected = ProgressLine::expectedRecordingBytes(
      recorder_->format(), totalFrames, options_.framesPerImage);
  if (expected > kLargeRecording) {
    std::fprintf(stderr, "smear: the recording of %s frames will be about %s\n",
                 withThousands(totalFrames).c_str(), ProgressLine::bytesText(expected).c_str());
  }
}

bool CommonHost::recordsFrames() const {
  return !options_.traceFile.empty() || recorder_ != nullptr;
}

void CommonHost::frameDrawn(const smear::FrameRecord& r) {
  if (recorder_) recorder_->frameDrawn(platform::pc.vga);
  std::FILE* f = files_.trace.stream();
  if (f == nullptr) return;
  char line[kTraceLineCapacity];
  std::fwrite(line, 1, formatTraceLine(r, line), f);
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

std::string CommonHost::complete() {
  if (files_.trace.isOpen()) {
    const std::string error = files_.trace.commit();
    if (!error.empty() && failure_.empty()) failure_ = error;
  }
  if (recorder_) {
    const std::string error = recorder_->finish(platform::pc.vga);
    if (!error.empty() && failure_.empty()) failure_ = error;
  }
  if (progress_) progress_->finish(polls_);
  std::fflush(stderr);
  return failure_;
}

}  // namespace host
