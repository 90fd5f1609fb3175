#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/recording_image.h"

namespace host {

// Encodes a recording's images on threads of their own, so that the frame loop only cuts them
// out of the screen: at full speed it hands in tens of thousands a second, and one image's
// compression takes as long as a hundred frames. Images come back in the order they went in,
// each encoded alone, so the file is the same whatever the number of threads. The frame loop
// stays on its own thread and is the only one that calls these.
class ImageEncoders {
 public:
  // `threads` 0: each image is encoded at once, on the caller's thread.
  explicit ImageEncoders(int threads);
  ImageEncoders(const ImageEncoders&) = delete;
  ImageEncoders& operator=(const ImageEncoders&) = delete;
  ~ImageEncoders();

  // Threads worth starting on this machine: one for each processor this process may run on
  // besides the frame loop's own, up to a limit past which the loop cannot feed them.
  static int threadsForThisMachine();

  // Whether every slot holds an image not yet taken back (then take the oldest first).
  bool full() const { return submitted_ - released_ == slots_.size(); }

  // The cut of the next image, to be filled in and submitted. Not when full.
  ImageCut& nextCut() { return slot(submitted_).cut; }
  void submit();

  // The oldest image submitted and not yet released, once encoded; null when none is left,
  // or, unless `wait`, when it is still being encoded.
  const EncodedImage* oldest(bool wait);
  // The oldest image has been written: its slot takes another.
  void release();

 private:
  struct Slot {
    ImageCut cut;
    EncodedImage image;
    std::atomic<bool> encoded{false};
  };
  Slot& slot(std::uint64_t sequence) { return *slots_[sequence % slots_.size()]; }
  void work();
  bool claim(std::uint64_t& sequence);
  void wakeOne();

  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::thread> threads_;
  ImageEncoder inline_;                         // with no threads
  std::uint64_t submitted_ = 0, released_ = 0;  // the frame loop's counts
  // The images handed to the threads and taken by one, and the threads not asleep: no lock,
  // so that the frame loop never waits for a thread that holds one. Each on a cache line of
  // its own: the frame loop writes the first, the threads the others.
  alignas(64) std::atomic<std::uint64_t> handedIn_{0};
  alignas(64) std::atomic<std::uint64_t> taken_{0};
  alignas(64) std::atomic<int> awake_{0};
  std::mutex mutex_;  // for sleeping and waking only
  std::condition_variable work_;
  bool stopping_ = false;  // under mutex_
};

}  // namespace host
