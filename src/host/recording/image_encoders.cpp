#include "host/recording/image_encoders.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

#include "platform/interrupts.h"

namespace host {
namespace {

// Past this many the frame loop, which cuts every image, is what holds a recording back.
constexpr int kMostThreads = 16;
// Images that may wait for their turn to be written, for each thread: enough to keep every
// thread busy while the oldest one is still being encoded, or its thread is held back by the
// system for a while.
constexpr int kSlotsPerThread = 8;
// Far more than an encoder's deepest call (the GIF library, stdio, a write) takes, with a
// sanitizer's frames too.
constexpr std::size_t kStackBytes = std::size_t{1} << 20;
// How often a frame loop that waits for a writer looks for a termination request, which no
// thread can tell it of.
constexpr auto kRequestLook = std::chrono::milliseconds(20);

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

ImageEncoders::ImageEncoders(int threads, Sink sink, OutOfMemory outOfMemory)
    : sink_(std::move(sink)), outOfMemory_(std::move(outOfMemory)) {
  const int slots =
      threads == 0 ? static_cast<int>(ImageEncoder::kTogether) : threads * kSlotsPerThread;
  for (int i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
  // Requests to end the program (SIGINT, SIGTERM) must reach the frame loop's thread, which
  // waits for them: the encoders take no signal at all.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  // A small stack: under a limit on address space, the default's megabytes for each thread
  // would be taken from what the frame loop needs.
  pthread_attr_t attributes;
  const bool small = pthread_attr_init(&attributes) == 0 &&
                     pthread_attr_setstacksize(&attributes, kStackBytes) == 0;
  threads_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    awake_.fetch_add(1);
    pthread_t thread{};
    if (pthread_create(&thread, small ? &attributes : nullptr, &ImageEncoders::run, this) != 0) {
      // No thread to be had: those there are encode, or the frame loop itself.
      awake_.fetch_sub(1);
      break;
    }
    threads_.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void* ImageEncoders::run(void* self) {
  static_cast<ImageEncoders*>(self)->work();
  return nullptr;
}

ImageEncoders::~ImageEncoders() {
  stopThreads();
}

void ImageEncoders::stopThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
  threads_.clear();
}

void ImageEncoders::submit() {
  if (threadsFailed_.load(std::memory_order_acquire) && !threads_.empty()) takeOver();
  ++submitted_;
  if (threads_.empty()) {
    // Held until there are enough to encode together, or until the drain.
    const std::uint64_t held = submitted_ - written_.load(std::memory_order_relaxed);
    if (held >= std::min<std::uint64_t>(slots_.size(), ImageEncoder::kTogether)) encodeHeld();
    return;
  }
  handedIn_.store(submitted_);
  // Waking a thread is a system call that costs as much as a few frames, so the frame loop
  // wakes one only when every thread sleeps: a thread that takes an image and sees more
  // waiting wakes the next itself.
  if (awake_.load() == 0) wakeOne();
}

// The threads had no memory for an image: the frame loop encodes from now on, starting with
// the images they left. Once they have stopped, every image handed in is encoded, or left.
void ImageEncoders::takeOver() {
  stopThreads();
  for (std::uint64_t next = written_.load(std::memory_order_acquire); next < submitted_; ++next) {
    Slot& s = slot(next);
    if (s.left) {
      try {
        inline_.encode(s.cut, s.image);
      } catch (const std::bad_alloc&) {
        s.outOfMemory = true;
      }
      s.left = false;
    }
    hand(s);
    s.encoded.store(false, std::memory_order_relaxed);
  }
  written_.store(submitted_, std::memory_order_release);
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
  // Without the memory for its tables a thread still takes its turns: the frame loop encodes
  // what it leaves.
  std::unique_ptr<ImageEncoder> encoder;
  try {
    encoder = std::make_unique<ImageEncoder>();
  } catch (const std::bad_alloc&) {
  }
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
    bool left = encoder == nullptr;
    try {
      if (encoder) encode(*encoder, sequence, count);
    } catch (const std::bad_alloc&) {
      left = true;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      Slot& s = slot(sequence + i);
      s.left = left;
      s.outOfMemory = false;
      s.encoded.store(true, std::memory_order_release);
    }
    if (left) {
      threadsFailed_.store(true, std::memory_order_release);
      tellProgress();
    } else {
      writeInOrder();
    }
  }
}

void ImageEncoders::hand(Slot& s) {
  if (!s.outOfMemory) {
    try {
      sink_(s.image);
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  s.outOfMemory = false;
  if (outOfMemory_) outOfMemory_();
}

void ImageEncoders::tellProgress() {
  if (waiting_.load(std::memory_order_seq_cst)) {
    std::lock_guard progress(progressLock_);
    progress_.notify_all();
  }
}

void ImageEncoders::writeInOrder() {
  std::lock_guard lock(writing_);
  std::uint64_t next = written_.load(std::memory_order_relaxed);
  while (next < handedIn_.load(std::memory_order_acquire)) {
    Slot& s = slot(next);
    // Not encoded yet: its thread writes it when it is, and what follows. Left for the frame
    // loop: it writes it, and what follows.
    if (!s.encoded.load(std::memory_order_acquire) || s.left) break;
    hand(s);
    s.encoded.store(false, std::memory_order_relaxed);
    written_.store(++next, std::memory_order_seq_cst);
    tellProgress();
  }
}

bool ImageEncoders::waitForWritten(std::uint64_t count, bool interruptible) {
  const auto interrupted = [interruptible] {
    return interruptible && platform::interrupts::pendingTerminationSignal() != 0;
  };
  for (;;) {
    if (threadsFailed_.load(std::memory_order_acquire) && !threads_.empty()) takeOver();
    if (written_.load(std::memory_order_seq_cst) >= count) return true;
    if (interrupted()) return false;
    std::unique_lock lock(progressLock_);
    waiting_.store(true, std::memory_order_seq_cst);
    if (written_.load(std::memory_order_seq_cst) < count &&
        !threadsFailed_.load(std::memory_order_seq_cst)) {
      progress_.wait_for(lock, kRequestLook);
    }
    waiting_.store(false, std::memory_order_relaxed);
  }
}

ImageCut* ImageEncoders::nextCut() {
  if (submitted_ >= slots_.size() &&
      !waitForWritten(submitted_ - slots_.size() + 1, /*interruptible=*/true)) {
    return nullptr;
  }
  return &slot(submitted_).cut;
}

void ImageEncoders::drain() {
  if (threadsFailed_.load(std::memory_order_acquire) && !threads_.empty()) takeOver();
  if (threads_.empty()) encodeHeld();
  waitForWritten(submitted_, /*interruptible=*/false);
}

// With no threads: the images submitted and not yet written, encoded and written now, as many
// together as the encoder takes.
void ImageEncoders::encodeHeld() {
  std::uint64_t first = written_.load(std::memory_order_relaxed);
  while (first < submitted_) {
    const std::uint64_t count =
        std::min<std::uint64_t>(submitted_ - first, ImageEncoder::kTogether);
    bool outOfMemory = false;
    try {
      encode(inline_, first, count);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    for (std::uint64_t i = first; i < first + count; ++i) {
      slot(i).outOfMemory = outOfMemory;
      hand(slot(i));
    }
    first += count;
  }
  written_.store(submitted_, std::memory_order_relaxed);
}

}  // namespace host
