#include "host/shared/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr Seconds kLookInterval{0.001};
// Further behind than this (a slow machine, a stop) the count starts afresh instead of
// hurrying to catch up.
constexpr Seconds kLongestCatchUp{0.1};
constexpr std::uint64_t kMostPollsPerLook = 1 << 20;

}  // namespace

FramePacer::FramePacer(double framesPerSecond, PaceClock::time_point now)
    : rate_(framesPerSecond), start_(now), lastLook_(now), nextBatch_(now) {}

void FramePacer::setRate(double framesPerSecond, PaceClock::time_point now) {
  rate_ = framesPerSecond;
  restart(now);
}

void FramePacer::setBatchInterval(PaceClock::duration interval) {
  batchInterval_ = interval;
  nextBatch_ = start_ + interval;
}

void FramePacer::restart(PaceClock::time_point now) {
  start_ = now;
  framesSinceStart_ = 0;
  lastLook_ = now;
  nextBatch_ = now + batchInterval_;
}

PaceClock::time_point FramePacer::framesDrawn(std::uint64_t frames, PaceClock::time_point now) {
  const bool batches = batchInterval_ > PaceClock::duration::zero();
  // Look again after about a millisecond of drawing at the speed just seen.
  const double drawn = Seconds(now - lastLook_).count();
  const double perFrame = frames > 0 ? drawn / static_cast<double>(frames) : 0;
  const double before = static_cast<double>(batches ? drawingPolls_ : pollsPerLook_);
  double polls = perFrame > 0 ? kLookInterval.count() / perFrame : before * 2;
  polls = std::clamp(polls, before / 2, before * 2);
  // Not much more than a millisecond of frames between looks, unless they come in batches.
  if (rate_ > 0 && !batches) polls = std::min(polls, rate_ * kLookInterval.count());
  pollsPerLook_ =
      std::clamp<std::uint64_t>(static_cast<std::uint64_t>(polls), 1, kMostPollsPerLook);
  drawingPolls_ = pollsPerLook_;
  lastLook_ = now;

  if (rate_ <= 0) return now;
  framesSinceStart_ += frames;
  const auto due = start_ + std::chrono::duration_cast<PaceClock::duration>(
                                Seconds(static_cast<double>(framesSinceStart_) / rate_));
  if (now - due > kLongestCatchUp) {
    restart(now);
    return now;
  }
  if (!batches) return due;

  // A wait ends at the time of the next batch, on a grid of batches (the time a wait
  // overruns is not added to the next); the next look comes after the frames due by the
  // time drawing resumes.
  PaceClock::time_point resumes = now;
  if (due > now) {
    resumes = std::max(due, nextBatch_);
    nextBatch_ = resumes + batchInterval_;
  }
  const double dueBy = std::floor(Seconds(resumes - start_).count() * rate_) -
                       static_cast<double>(framesSinceStart_) + 1;
  pollsPerLook_ = std::min(drawingPolls_, static_cast<std::uint64_t>(std::max(dueBy, 1.0)));
  return resumes > now ? resumes : due;
}

}  // namespace host
