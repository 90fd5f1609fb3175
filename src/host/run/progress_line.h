#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/recording/screen_recorder.h"

namespace host {

// A line on standard error, when it is a terminal, that tells how far a run of known length
// has come: the share done, the frames drawn of all, frames a second, the time left, and of a
// recording the bytes written and the size it is expected to have at the end. It is cut to the
// terminal's width, in shorter forms as the terminal narrows, so that it never wraps. Redrawn a
// few times a second, and cleared before anything else is written there and when the run ends,
// when a line that stays sums the run up. The frame loop tells it of every poll; it looks at the
// clock only every 65,536 of them.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // No line unless `totalFrames` is known (not 0) and standard error is a terminal. The
  // recording, if any, outlives the line.
  ProgressLine(std::uint64_t totalFrames, bool stderrIsTerminal,
               const ScreenRecorder* recording = nullptr, std::uint64_t framesPerImage = 20);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { clear(); }

  void poll(std::uint64_t polls) {
    if ((polls & kPollsPerLook) == 0 && total_ != 0) look(polls);
  }

  // Take the line off the terminal (it comes back at the next redraw).
  void clear();

  // The run is over after `frames`: the line gives way to the summary, when it was shown.
  void finish(std::uint64_t frames);

  struct Figures {
    std::uint64_t done = 0, total = 0;
    double framesPerSecond = 0;
    bool recording = false;
    std::optional<std::uint64_t> written;  // a recording's bytes so far, where they are known
    std::uint64_t expected = 0;            // a recording's bytes at the end, as far as known
  };
  // The longest form of the line that has at most `columns` characters; empty when none has.
  static std::string text(const Figures& figures, int columns);
  // "smear: 200,000 frames in 1.60 s (125,000 a second), recording 4.7 MB", or the longest
  // shorter form that has at most `columns` characters.
  static std::string summary(std::uint64_t frames, double seconds,
                             std::optional<std::uint64_t> recorded, int columns = 1000);

  // What a recording of `frames` is expected to take, from the program's own: bytes a frame
  // shrink towards some 200 as the images grow further apart.
  static std::uint64_t expectedRecordingBytes(RecordingFormat format, std::uint64_t frames,
                                              std::uint64_t framesPerImage);
  // "512 B", "850 kB", "12.3 MB", "1.2 GB".
  static std::string bytesText(std::uint64_t bytes);

 private:
  static constexpr std::uint64_t kPollsPerLook = 0xFFFF;

  void look(std::uint64_t polls);
  Figures figuresAt(std::uint64_t polls, double seconds) const;

  std::uint64_t total_;
  const ScreenRecorder* recording_;
  std::uint64_t framesPerImage_;
  Clock::time_point start_;
  Clock::time_point nextDraw_{};
  bool shown_ = false, everShown_ = false;
};

}  // namespace host
