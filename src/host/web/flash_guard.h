#pragma once
#include <optional>

namespace host::web {

// Above some speed, parts of the picture flash more than three times a second on a 60 Hz
// screen, which can set off seizures in people with photosensitive epilepsy. Such a speed takes
// effect only once the user has confirmed that it should, and the page asks that once: the
// guard outlives the runs of the program.
class FlashGuard {
 public:
  // The highest speed, in frames a second, at which no area of the picture flashes more than
  // three times a second, as scripts/flash-count.py measures it.
  static constexpr double kHighestCalmRate = 3000;

  // Whether the speed (0: no cap) makes the picture flash.
  static bool flashes(double framesPerSecond) {
    return framesPerSecond <= 0 || framesPerSecond > kHighestCalmRate;
  }
  // Whether the speed may take effect now.
  bool allows(double framesPerSecond) const { return confirmed_ || !flashes(framesPerSecond); }
  void confirm() { confirmed_ = true; }

  // A speed asked for that waits for the user's answer.
  std::optional<double> waiting;

 private:
  bool confirmed_ = false;
};

}  // namespace host::web
