#include "host/image_encoders.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>

namespace host {
namespace {

// Past this many the frame loop, which cuts every image, is what holds a recording back.
constexpr int kMostThreads = 16;
// Images that may wait for their turn to be written, for each thread: enough to keep every
// thread busy while the oldest one is still being encoded, or its thread is held back by the
// system for a while.
constexpr int kSlotsPerThread = 8;

}  // namespace

int ImageEncoders::threadsForThisMachine() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  int processors = 1;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    processors = CPU_COUNT(&allowed);
  } else {
    processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  return std::clamp(processors - 1, 0, kMostThreads);
}

ImageEncoders::ImageEncoders(int threads) {
  const int slots = threads == 0 ? 1 : threads * kSlotsPerThread;
  for (int i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
  // Requests to end the program (SIGINT, SIGTERM) must reach the frame loop's thread, which
  // waits for them: the encoders take no signal at all.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  awake_ = static_cast<std::size_t>(threads);
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ImageEncoders::~ImageEncoders() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ImageEncoders::submit() {
  Slot& s = slot(submitted_++);
  if (threads_.empty()) {
    inline_.encode(s.cut, s.image);
    s.encoded.store(true, std::memory_order_relaxed);
    return;
  }
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    ++handedIn_;
    // A thread that is awake takes the next image once it is done with its own: another is
    // woken only when each of those has one waiting already. Waking a thread is a system call
    // that costs as much as a few frames.
    wake = handedIn_ - taken_ > awake_ && awake_ < threads_.size();
  }
  if (wake) work_.notify_one();
}

void ImageEncoders::work() {
  ImageEncoder encoder;
  for (;;) {
    std::uint64_t sequence = 0;
    {
      std::unique_lock lock(mutex_);
      if (taken_ == handedIn_) {
        --awake_;
        work_.wait(lock, [this] { return stopping_ || taken_ < handedIn_; });
        ++awake_;
      }
      if (taken_ == handedIn_) return;  // stopping, and nothing left
      sequence = taken_++;
    }
    Slot& s = slot(sequence);
    encoder.encode(s.cut, s.image);
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      s.encoded.store(true, std::memory_order_release);
      wake = waitingForOldest_;
    }
    if (wake) done_.notify_one();
  }
}

const EncodedImage* ImageEncoders::oldest(bool wait) {
  if (released_ == submitted_) return nullptr;
  Slot& s = slot(released_);
  if (s.encoded.load(std::memory_order_acquire)) return &s.image;
  if (!wait) return nullptr;
  std::unique_lock lock(mutex_);
  waitingForOldest_ = true;
  done_.wait(lock, [&s] { return s.encoded.load(std::memory_order_acquire); });
  waitingForOldest_ = false;
  return &s.image;
}

void ImageEncoders::release() {
  slot(released_++).encoded.store(false, std::memory_order_relaxed);
}

}  // namespace host
