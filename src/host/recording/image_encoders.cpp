#include "host/recording/image_encoders.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <utility>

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

ImageEncoders::ImageEncoders(int threads, Sink sink) : sink_(std::move(sink)) {
  const int slots =
      threads == 0 ? static_cast<int>(ImageEncoder::kTogether) : threads * kSlotsPerThread;
  for (int i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
  // Requests to end the program (SIGINT, SIGTERM) must reach the frame loop's thread, which
  // waits for them: the encoders take no signal at all.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  awake_.store(threads);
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
  ++submitted_;
  if (threads_.empty()) {
    // Held until there are enough to encode together, or until the drain.
    if (submitted_ - written_.load(std::memory_order_relaxed) == slots_.size()) encodeHeld();
    return;
  }
  handedIn_.store(submitted_);
  // Waking a thread is a system call that costs as much as a few frames, so the frame loop
  // wakes one only when every thread sleeps: a thread that takes an image and sees more
  // waiting wakes the next itself.
  if (awake_.load() == 0) wakeOne();
}

void ImageEncoders::wakeOne() {
  std::lock_guard lock(mutex_);
  work_.notify_one();
}

// The next images waiting, up to as many as an encoder takes together, claimed for this
// thread; 0 when there is none.
std::uint64_t ImageEncoders::claim(std::uint64_t& sequence) {
  sequence = taken_.load(std::memory_order_relaxed);
  for (;;) {
    const std::uint64_t waiting = handedIn_.load(std::memory_order_acquire);
    if (sequence >= waiting) return 0;
    const std::uint64_t count =
        std::min<std::uint64_t>(waiting - sequence, ImageEncoder::kTogether);
    if (taken_.compare_exchange_weak(sequence, sequence + count, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
      return count;
    }
  }
}

// Images from `first` on, `count` of them, encoded together.
void ImageEncoders::encode(ImageEncoder& encoder, std::uint64_t first, std::uint64_t count) {
  const ImageCut* cuts[ImageEncoder::kTogether];
  EncodedImage* images[ImageEncoder::kTogether];
  for (std::uint64_t i = 0; i < count; ++i) {
    cuts[i] = &slot(first + i).cut;
    images[i] = &slot(first + i).image;
  }
  encoder.encodeTogether(std::span(cuts, count), std::span(images, count));
}

void ImageEncoders::work() {
  ImageEncoder encoder;
  for (;;) {
    std::uint64_t sequence = 0;
    const std::uint64_t count = claim(sequence);
    if (count == 0) {
      std::unique_lock lock(mutex_);
      // Counted asleep before looking a last time, as the frame loop hands an image in before
      // it looks whether anyone is awake: one of the two sees the other.
      awake_.fetch_sub(1);
      work_.wait(lock, [this] { return stopping_ || taken_.load() < handedIn_.load(); });
      awake_.fetch_add(1);
      if (stopping_ && taken_.load() == handedIn_.load()) return;
      continue;
    }
    if (taken_.load() < handedIn_.load() && awake_.load() < static_cast<int>(threads_.size())) {
      wakeOne();
    }
    encode(encoder, sequence, count);
    for (std::uint64_t i = 0; i < count; ++i) {
      slot(sequence + i).encoded.store(true, std::memory_order_release);
    }
    writeInOrder();
  }
}

void ImageEncoders::writeInOrder() {
  std::lock_guard lock(writing_);
  std::uint64_t next = written_.load(std::memory_order_relaxed);
  while (next < handedIn_.load(std::memory_order_acquire)) {
    Slot& s = slot(next);
    // Not encoded yet: its thread writes it when it is, and what follows.
    if (!s.encoded.load(std::memory_order_acquire)) break;
    sink_(s.image);
    s.encoded.store(false, std::memory_order_relaxed);
    written_.store(++next, std::memory_order_release);
    written_.notify_all();
  }
}

void ImageEncoders::waitForWritten(std::uint64_t count) {
  for (std::uint64_t now = written_.load(std::memory_order_acquire); now < count;
       now = written_.load(std::memory_order_acquire)) {
    written_.wait(now, std::memory_order_acquire);
  }
}

ImageCut& ImageEncoders::nextCut() {
  if (submitted_ >= slots_.size()) waitForWritten(submitted_ - slots_.size() + 1);
  return slot(submitted_).cut;
}

void ImageEncoders::drain() {
  if (threads_.empty()) encodeHeld();
  waitForWritten(submitted_);
}

// With no threads: the images submitted and not yet written, encoded and written now.
void ImageEncoders::encodeHeld() {
  const std::uint64_t first = written_.load(std::memory_order_relaxed);
  if (first == submitted_) return;
  encode(inline_, first, submitted_ - first);
  for (std::uint64_t i = first; i < submitted_; ++i) sink_(slot(i).image);
  written_.store(submitted_, std::memory_order_relaxed);
}

}  // namespace host
