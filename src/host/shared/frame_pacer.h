#pragma once
#include <chrono>
#include <cstdint>

namespace host {

using PaceClock = std::chrono::steady_clock;

// Keeps the frame loop at a set rate by telling how long to wait, and keeps the clock off the
// fast path: the host looks at the clock only every pollsPerLook() polls, about once a
// millisecond of drawing, so at full speed the clock costs nothing worth measuring.
class FramePacer {
 public:
  FramePacer(double framesPerSecond, PaceClock::time_point now);

  double rate() const { return rate_; }  // 0: no cap
  void setRate(double framesPerSecond, PaceClock::time_point now);

  std::uint64_t pollsPerLook() const { return pollsPerLook_; }

  // Frames in batches, for a host that would rather wake seldom than often: the frames due
  // are drawn together, and the host waits only between batches, at most once in `interval`.
  // Zero, the default: a wait before each frame that is due later. With no cap, no waits.
  void setBatchInterval(PaceClock::duration interval);

  // The host looked at the clock after `frames` more frames. Gives the moment the next frame
  // may start (at or before now when it may start at once); in batches, the moment the next
  // batch may, and pollsPerLook() then counts the frames due by that moment.
  PaceClock::time_point framesDrawn(std::uint64_t frames, PaceClock::time_point now);

  // The host has done its own work after a look (events, presenting, waiting): the drawing
  // that the next look measures starts now.
  void drawingResumes(PaceClock::time_point now) { lastLook_ = now; }

  // Start counting afresh, for after a stop (a pause, a screenshot): no burst to catch up.
  void restart(PaceClock::time_point now);

 private:
  double rate_;
  PaceClock::time_point start_;
  std::uint64_t framesSinceStart_ = 0;
  PaceClock::time_point lastLook_;
  std::uint64_t pollsPerLook_ = 1;
  // In batches: the polls of about a millisecond of drawing, of which pollsPerLook() takes
  // no more than the frames due.
  std::uint64_t drawingPolls_ = 1;
  PaceClock::duration batchInterval_{};
  PaceClock::time_point nextBatch_;  // the earliest moment of the next batch
};

}  // namespace host
