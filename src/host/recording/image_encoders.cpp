#include "host/recording/image_encoders.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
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
  const int slots = threads == 0 ? 1 : threads * kSlotsPerThread;
  for (int i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
  // Requests to end the program (SIGINT, SIGTERM) must reach the frame loop's thread, which
  // waits for them: the encoders take no signal at all.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  threads_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    awake_.fetch_add(1);
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No thread to be had: those there are encode, or the frame loop itself.
      awake_.fetch_sub(1);
      break;
    }
  }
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
    try {
      inline_.encode(s.cut, s.image);
      s.outOfMemory = false;
    } catch (const std::bad_alloc&) {
      s.outOfMemory = true;
    }
    hand(s);
    written_.store(submitted_, std::memory_order_relaxed);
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

// The next image waiting, claimed for this thread; false when there is none.
bool ImageEncoders::claim(std::uint64_t& sequence) {
  sequence = taken_.load(std::memory_order_relaxed);
  while (sequence < handedIn_.load(std::memory_order_acquire)) {
    if (taken_.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

void ImageEncoders::work() {
  // Without the memory for its tables a thread still takes its turns: its images are the
  // recording's end.
  std::unique_ptr<ImageEncoder> encoder;
  try {
    encoder = std::make_unique<ImageEncoder>();
  } catch (const std::bad_alloc&) {
  }
  for (;;) {
    std::uint64_t sequence = 0;
    if (!claim(sequence)) {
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
    Slot& s = slot(sequence);
    s.outOfMemory = encoder == nullptr;
    try {
      if (encoder) encoder->encode(s.cut, s.image);
    } catch (const std::bad_alloc&) {
      s.outOfMemory = true;
    }
    s.encoded.store(true, std::memory_order_release);
    writeInOrder();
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
  if (outOfMemory_) outOfMemory_();
}

void ImageEncoders::writeInOrder() {
  std::lock_guard lock(writing_);
  std::uint64_t next = written_.load(std::memory_order_relaxed);
  while (next < handedIn_.load(std::memory_order_acquire)) {
    Slot& s = slot(next);
    // Not encoded yet: its thread writes it when it is, and what follows.
    if (!s.encoded.load(std::memory_order_acquire)) break;
    hand(s);
    s.encoded.store(false, std::memory_order_relaxed);
    written_.store(++next, std::memory_order_seq_cst);
    if (waiting_.load(std::memory_order_seq_cst)) {
      std::lock_guard progress(progressLock_);
      progress_.notify_all();
    }
  }
}

bool ImageEncoders::waitForWritten(std::uint64_t count, bool interruptible) {
  if (written_.load(std::memory_order_acquire) >= count) return true;
  std::unique_lock lock(progressLock_);
  waiting_.store(true, std::memory_order_seq_cst);
  bool done = false;
  for (;;) {
    done = written_.load(std::memory_order_seq_cst) >= count;
    if (done || (interruptible && platform::interrupts::pendingTerminationSignal() != 0)) break;
    progress_.wait_for(lock, kRequestLook);
  }
  waiting_.store(false, std::memory_order_relaxed);
  return done;
}

ImageCut* ImageEncoders::nextCut() {
  if (submitted_ >= slots_.size() &&
      !waitForWritten(submitted_ - slots_.size() + 1, /*interruptible=*/true)) {
    return nullptr;
  }
  return &slot(submitted_).cut;
}

void ImageEncoders::drain() {
  waitForWritten(submitted_, /*interruptible=*/false);
}

}  // namespace host
