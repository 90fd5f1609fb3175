#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/recording/recording_image.h"

namespace host {

// Encodes a recording's images on threads of their own and writes them, so that the frame loop
// only cuts them out of the screen: at full speed it hands in tens of thousands a second, and
// one image's compression takes as long as a hundred frames. Images are written in the order
// they went in, each encoded alone, so the file is the same whatever the number of threads.
// The frame loop stays on its own thread and is the only one that calls these.
class ImageEncoders {
 public:
  // Where each image goes, in order: called on one thread at a time, never the frame loop's
  // while there are threads.
  using Sink = std::function<void(const EncodedImage&)>;

  // `threads` 0: the images are encoded and written on the caller's thread, a few at a time
  // (as many as are encoded together), and the rest at the drain.
  ImageEncoders(int threads, Sink sink);
  ImageEncoders(const ImageEncoders&) = delete;
  ImageEncoders& operator=(const ImageEncoders&) = delete;
  ~ImageEncoders();

  // Threads worth starting on this machine: one for each processor this process may run on
  // besides the frame loop's own, up to a limit past which the loop cannot feed them.
  static int threadsForThisMachine();

  // The cut of the next image, to be filled in and submitted; first waits, should every slot
  // hold an image not yet written.
  ImageCut& nextCut();
  void submit();

  // Waits until every image submitted is written.
  void drain();

 private:
  struct Slot {
    ImageCut cut;
    EncodedImage image;
    std::atomic<bool> encoded{false};
  };
  Slot& slot(std::uint64_t sequence) { return *slots_[sequence % slots_.size()]; }
  void work();
  std::uint64_t claim(std::uint64_t& sequence);
  void encode(ImageEncoder& encoder, std::uint64_t first, std::uint64_t count);
  void encodeHeld();
  void wakeOne();
  void writeInOrder();
  void waitForWritten(std::uint64_t count);

  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::thread> threads_;
  Sink sink_;
  ImageEncoder inline_;          // with no threads
  std::uint64_t submitted_ = 0;  // the frame loop's count
  // The images handed to the threads and taken by one, and the threads not asleep: no lock,
  // so that the frame loop never waits for a thread that holds one. Each on a cache line of
  // its own: the frame loop writes the first, the threads the others.
  alignas(64) std::atomic<std::uint64_t> handedIn_{0};
  alignas(64) std::atomic<std::uint64_t> taken_{0};
  alignas(64) std::atomic<int> awake_{0};
  // Images written, in order, by whichever thread holds `writing_`: each, once it has encoded
  // an image, writes every image that is next in turn and encoded.
  alignas(64) std::atomic<std::uint64_t> written_{0};
  std::mutex writing_;
  std::mutex mutex_;  // for sleeping and waking only
  std::condition_variable work_;
  bool stopping_ = false;  // under mutex_
};

}  // namespace host
