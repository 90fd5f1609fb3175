/*
 * Keeps at most one recorder, whose presence is the whole state: start makes it, frameDrawn feeds
 * it, and stop or a failed write finishes and drops it. Without one, stop and frameDrawn give an
 * empty string. Messages also go to standard error.
 */
#include "host/recording/toggled_recording.h"

#include <cstdio>
#include <filesystem>

namespace host {
namespace {

std::string told(const std::string& sentence) {
  std::fprintf(stderr, "smear: %s\n", sentence.c_str());
  return sentence;
}

}  // namespace

std::string ToggledRecording::start() {
  namespace fs = std::filesystem;
  std::error_code error;
  // With smear-1 and smear-2 taken, n ends at 3; a failing exists gives false, which ends the
  // search too.
  for (int n = 1;; ++n) {
    name_ = "smear-" + std::to_string(n) + "." + formatName(format_);
    if (!fs::exists(name_, error)) break;
  }
  if (const std::string failure = file_.open(name_); !failure.empty()) {
    return told("no recording: " + failure);
  }
  recorder_ = std::make_unique<ScreenRecorder>(file_, framesPerImage_, format_);
  told("recording to " + fs::absolute(name_, error).string());
  return "";
}

std::string ToggledRecording::stop(platform::Vga& vga) {
  if (!recorder_) return "";
  recorder_->stop(vga);
  const std::string failure = recorder_->finish(vga);
  recorder_.reset();
  if (!failure.empty()) return told("no recording: " + failure);
  std::error_code error;
  told("recording written to " + std::filesystem::absolute(name_, error).string());
  return "saved " + name_;
}

std::string ToggledRecording::frameDrawn(platform::Vga& vga) {
  if (!recorder_) return "";
  recorder_->frameDrawn(vga);
  if (!recorder_->failed()) return "";
  // After a failed write, finish commits nothing and gives the message fail kept.
  const std::string failure = recorder_->finish(vga);
  recorder_.reset();
  return told("no recording: " + failure);
}

}  // namespace host
