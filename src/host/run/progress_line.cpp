#include "host/run/progress_line.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "host/shared/number_text.h"

namespace host {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

// "28 s", "3 min 5 s", "2 h 14 min".
std::string duration(double seconds) {
  const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) {
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  }
  return withThousands(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

}  // namespace

ProgressLine::ProgressLine(std::uint64_t totalFrames, bool stderrIsTerminal)
    : total_(stderrIsTerminal ? totalFrames : 0), start_(Clock::now()) {}

std::string ProgressLine::text(std::uint64_t done, std::uint64_t total, double framesPerSecond) {
  std::string line = "smear: " + withThousands(done) + " of " + withThousands(total) + " frames, " +
                     withThousands(static_cast<std::uint64_t>(std::llround(framesPerSecond))) +
                     " a second";
  if (framesPerSecond > 0 && done <= total) {
    line += ", " + duration(static_cast<double>(total - done) / framesPerSecond) + " left";
  }
  return line;
}

void ProgressLine::look(std::uint64_t polls) {
  const Clock::time_point now = Clock::now();
  if (now < nextDraw_) return;
  nextDraw_ = now + kRedrawInterval;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(polls) / seconds : 0;
  // Back to the line's start and the old line cleared, with the new one in a single write.
  const std::string line = "\r\033[K" + text(polls, total_, rate);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
  nextDraw_ = {};  // shown again at the next look
}

}  // namespace host
