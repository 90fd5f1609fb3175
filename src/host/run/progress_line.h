#pragma once
#include <chrono>
#include <cstdint>

namespace host {

// A line on standard error, when it is a terminal, that tells how far a run of known length
// has come: the frames drawn of all, frames a second, the time left. Redrawn a few times a
// second, and cleared before anything else is written there and when the run ends. The frame
// loop tells it of every poll; it looks at the clock only every 65,536 of them.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // No line unless `totalFrames` is known (not 0) and standard error is a terminal.
  ProgressLine(std::uint64_t totalFrames, bool stderrIsTerminal);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { clear(); }

  void poll(std::uint64_t polls) {
    if ((polls & kPollsPerLook) == 0 && total_ != 0) look(polls);
  }

  // Take the line off the terminal (it comes back at the next redraw).
  void clear();

  // The line for `done` frames at `framesPerSecond`.
  static std::string text(std::uint64_t done, std::uint64_t total, double framesPerSecond);

 private:
  static constexpr std::uint64_t kPollsPerLook = 0xFFFF;

  void look(std::uint64_t polls);

  std::uint64_t total_;
  Clock::time_point start_;
  Clock::time_point nextDraw_{};
  bool shown_ = false;
};

}  // namespace host
