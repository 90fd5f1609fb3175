#include "host/shared/frame_pacer.h"

#include <algorithm>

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
    : rate_(framesPerSecond), start_(now), lastLook_(now) {}

void FramePacer::setRate(double framesPerSecond, PaceClock::time_point now) {
  rate_ = framesPerSecond;
  restart(now);
}

void FramePacer::restart(PaceClock::time_point now) {
  start_ = now;
  framesSinceStart_ = 0;
  lastLook_ = now;
}

PaceClock::time_point FramePacer::framesDrawn(std::uint64_t frames, PaceClock::time_point now) {
  // Look again after about a millisecond of drawing at the speed just seen.
  const double drawn = Seconds(now - lastLook_).count();
  const double perFrame = frames > 0 ? drawn / static_cast<double>(frames) : 0;
  double polls =
      perFrame > 0 ? kLookInterval.count() / perFrame : static_cast<double>(pollsPerLook_) * 2;
  polls = std::clamp(polls, static_cast<double>(pollsPerLook_) / 2,
                     static_cast<double>(pollsPerLook_) * 2);
  if (rate_ > 0) polls = std::min(polls, rate_ * kLookInterval.count());
  pollsPerLook_ =
      std::clamp<std::uint64_t>(static_cast<std::uint64_t>(polls), 1, kMostPollsPerLook);
  lastLook_ = now;

  if (rate_ <= 0) return now;
  framesSinceStart_ += frames;
  const auto due = start_ + std::chrono::duration_cast<PaceClock::duration>(
                                Seconds(static_cast<double>(framesSinceStart_) / rate_));
  if (now - due > kLongestCatchUp) {
    restart(now);
    return now;
  }
  return due;
}

}  // namespace host
