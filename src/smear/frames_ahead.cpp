#include "smear/frames_ahead.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "numeric/arithmetic_environment.h"
#include "numeric/bit_cast.h"
#include "numeric/hardware_extended_real.h"
#include "numeric/numeric_state.h"
#include "numeric/sine_cosine.h"
#include "numeric/software_extended_real.h"
#include "platform/pc.h"
#include "smear/detail/frame.h"
#include "smear/smear_program.h"

namespace smear {
namespace {

// The variables of the frames made on the second processor: of its thread alone, and on cache
// lines of their own, which the frame loop's variables would otherwise share and have taken
// from it at every store.
struct MadeReals : FrameReals {};
struct alignas(64) MakersVariables {
  MadeReals reals;
  std::uint32_t randomState = 0;
  numeric::SineCosineLanes lanes;
};
MakersVariables maker;
MadeReals& madeReals = maker.reals;
std::uint32_t& madeRandomState = maker.randomState;
numeric::SineCosineLanes& madeLanes = maker.lanes;

}  // namespace

namespace detail {
namespace {

template <>
constexpr MadeReals& variablesOf() {
  return madeReals;
}
template <>
constexpr std::uint32_t& randomStateOf<MadeReals>() {
  return madeRandomState;
}

}  // namespace
}  // namespace detail

namespace {

using detail::Frame;
using numeric::ExtendedReal;

// Frames made ahead at most: some 100 KB, and about 0.3 ms of frames at full speed, so that the
// second processor, woken when half of them are taken, sleeps most of the time it is ahead.
constexpr std::uint64_t kRingFrames = 1024;
// The frame loop tells how far it has taken once every so many frames, not at each: the
// counter is on a cache line that the other processor reads.
constexpr std::uint64_t kTakenEvery = 64;
// The maker tells how far it has made once every so many frames, and after a frame that did
// not stand: the counter's cache line is then taken from the loop less often.
constexpr std::uint32_t kMadeEvery = 8;
// How many frames ahead of the one it makes the maker asks for a slot's cache lines.
constexpr std::uint64_t kWriteAhead = 8;
// How long the frame loop waits for a frame the other processor is making, in pauses of the
// processor (some 100 microseconds): past that, the other processor is taken to be held back
// by the system, and the loop goes on by itself.
constexpr int kPatience = 4096;

// Where a frame starts from: what its arithmetic depends on.
struct From {
  std::array<Single, 4> phases{};
  std::uint32_t randomState = 0;
};

bool operator==(const From& a, const From& b) {
  for (int i = 0; i < 4; ++i) {
    if (numeric::bitsOf(a.phases[i]) != numeric::bitsOf(b.phases[i])) return false;
  }
  return a.randomState == b.randomState;
}

// A frame made ahead: what it was made from and for, its values, and whether it stood (nothing
// failed or could have; if not, the frame loop makes it itself and fails as it would).
struct alignas(64) MadeFrame {
  std::uint64_t position = 0;
  std::uint32_t generation = 0;
  bool stood = false;
  From from;
  FrameReals reals;
  Single blockFarX = 0, blockFarY = 0;
  std::uint32_t randomState = 0;  // after its draws
};

// What the frame loop asks of the other processor: to make the frames from `first` on, from
// `from`, in this arithmetic; or to stop.
struct Request {
  std::uint32_t generation = 0;
  bool stop = false;
  std::uint64_t first = 0;
  From from;
  numeric::ArithmeticPath arithmetic{};
  numeric::ArithmeticControls controls;
};

// The ring, for one frame loop and one maker: the maker writes a frame and then publishes it in
// `made`, the loop reads the frames published and then tells how far it has taken, so that each
// frame's bytes belong to one side at a time.
struct Ring {
  // The frame loop's own.
  bool running = false;
  std::uint64_t position = 0;   // of the loop's next frame
  Request asked;                // the latest request, as the loop made it
  std::uint32_t knownMade = 0;  // frames of that request known to be made
  bool failed = false;          // the frame at the position was made and did not stand
  int failures = 0;             // frames made ahead in a row that did not stand
  std::uint64_t askAgainAt = 0;
  framesAhead::Counts counts;

  // Between the two. The counters lie on cache lines of their own.
  alignas(64) std::atomic<std::uint64_t> made{0};   // generation << 32 | frames of it made
  alignas(64) std::atomic<std::uint64_t> taken{0};  // the loop's position, now and then
  alignas(64) std::atomic<std::uint32_t> requested{0};
  std::atomic<std::uint32_t> working{0};  // the generation the maker has begun
  std::atomic<bool> sleeping{false};
  std::atomic<std::uint64_t> sleptAt{0};  // the maker's position when it went to sleep
  std::mutex mutex;
  std::condition_variable wake;
  Request request;  // under `mutex`

  alignas(64) std::array<MadeFrame, kRingFrames> frames;
};
Ring ring;

#if defined(__x86_64__) || defined(__i386__)
bool canPrefetchForWrite() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & bit_PRFCHW) != 0;
}
const bool prefetchForWrite = canPrefetchForWrite();
#endif

// The cache lines of `frame` asked for in the state that a store needs, without waiting.
void prepareToWrite(const MadeFrame& frame) {
#if defined(__x86_64__) || defined(__i386__)
  if (!prefetchForWrite) return;
  const auto* bytes = reinterpret_cast<const char*>(&frame);
  for (std::size_t b = 0; b < sizeof(MadeFrame); b += 64) {
    asm volatile("prefetchw %0" : : "m"(bytes[b]));
  }
#else
  (void)frame;
#endif
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The maker: the frame's arithmetic, as the frame loop makes it ahead of its drawing
// (smear_program.cpp), from `from` with the maker's own variables and random state.
template <ExtendedReal R>
void makeFrame(const From& from, MadeFrame& out) {
  madeReals.phase = from.phases;
  madeRandomState = from.randomState;
  Frame<R, MadeReals> f;
  bool stood = detail::phasesAhead(f, madeLanes);
  if (stood) {
    numeric::evaluateSineCosine(madeLanes);
    stood = detail::restAhead(f, madeLanes);
  }
  discardPendingConditions(R{});
  out.stood = stood;
  out.from = from;
  out.reals = madeReals;
  out.blockFarX = f.blockFarX;
  out.blockFarY = f.blockFarY;
  out.randomState = madeRandomState;
}

void makeFrameIn(numeric::ArithmeticPath path, const From& from, MadeFrame& out) {
#if SMEAR_HAVE_X87_EXTENDED
  if (path == numeric::ArithmeticPath::Hardware)
    return makeFrame<numeric::HardwareExtendedReal>(from, out);
#endif
  (void)path;
  makeFrame<numeric::SoftwareExtendedReal>(from, out);
}

// The maker's loop, on the second processor: frames one after the other from the latest
// request, as long as the ring has room; asleep when it is full or nothing is asked.
void make(void*) {
  Request request;
  bool making = false;
  std::uint64_t position = 0;
  std::uint32_t count = 0;
  std::uint64_t taken = 0;  // the loop's position as last read
  From from;
  for (;;) {
    if (ring.requested.load(std::memory_order_acquire) != request.generation) {
      {
        std::lock_guard lock(ring.mutex);
        request = ring.request;
      }
      if (request.stop) return;
      ring.working.store(request.generation, std::memory_order_release);
      numeric::adoptArithmeticControls(request.controls);
      making = true;
      position = request.first;
      count = 0;
      from = request.from;
      taken = ring.taken.load(std::memory_order_acquire);
    }
    // The loop's position is read again only when the one known says the ring is full.
    bool full = position - taken >= kRingFrames;
    if (full) {
      taken = ring.taken.load(std::memory_order_acquire);
      full = position - taken >= kRingFrames;
    }
    if (making && full) {
      // Room comes soon at full speed: a while is waited for it before the maker sleeps, which
      // spares the loop a system call to wake it.
      for (int i = 0; i < kPatience && full; ++i) {
        relax();
        taken = ring.taken.load(std::memory_order_acquire);
        full = position - taken >= kRingFrames;
      }
      if (!full) continue;
    }
    if (!making || full) {
      std::unique_lock lock(ring.mutex);
      ring.sleptAt.store(position, std::memory_order_relaxed);
      ring.sleeping.store(true);
      // Room may have come since the ring was found full, before the loop could see the
      // maker asleep; and a request may have come.
      const bool room = making && position - ring.taken.load() < kRingFrames / 2;
      if (room || ring.requested.load() != request.generation) {
        ring.sleeping.store(false);
        continue;
      }
      ring.wake.wait(lock, [&] {
        return !ring.sleeping.load() || ring.requested.load() != request.generation;
      });
      ring.sleeping.store(false);
      continue;
    }
    MadeFrame& out = ring.frames[position % kRingFrames];
    // The slot a few frames on is asked for, to be written, while this frame is made: its lines
    // were last read by the frame loop, and a store waiting for them holds the maker up. Only a
    // slot the loop has taken: it may still read the others.
    if (position + kWriteAhead - taken < kRingFrames) {
      prepareToWrite(ring.frames[(position + kWriteAhead) % kRingFrames]);
    }
    makeFrameIn(request.arithmetic, from, out);
    out.position = position;
    out.generation = request.generation;
    ++count;
    ++position;
    // Told now and then, and whenever the maker may stop: the ring full, the frame failed.
    if (count % kMadeEvery == 0 || !out.stood || position - taken >= kRingFrames) {
      ring.made.store(std::uint64_t{request.generation} << 32 | count, std::memory_order_release);
    }
    if (!out.stood) {
      making = false;  // the frame loop makes this one itself, and asks again
    } else {
      from = From{out.reals.phase, out.randomState};
    }
  }
}

void wakeMaker() {
  if (ring.sleeping.exchange(false)) {
    { std::lock_guard lock(ring.mutex); }
    ring.wake.notify_one();
  }
}

// The loop's position moves on: now and then it tells the maker how far, and wakes it when the
// ring is half empty.
void moveOn() {
  ++ring.position;
  if (ring.position % kTakenEvery != 0) return;
  ring.taken.store(ring.position);
  if (ring.sleeping.load() &&
      ring.sleptAt.load(std::memory_order_relaxed) - ring.position <= kRingFrames / 2) {
    wakeMaker();
  }
}

From routineFrom() {
  return From{state.phase, numeric::state.randomState};
}

// Whether the frame at the loop's position is made: waiting a little for it when the maker is
// at work on the latest request.
bool madeYet() {
  if (ring.asked.generation == 0) return false;  // nothing asked yet
  const std::uint64_t k = ring.position - ring.asked.first;
  const auto known = [&](std::uint64_t made) {
    if (made >> 32 != ring.asked.generation) return false;
    ring.knownMade = static_cast<std::uint32_t>(made);
    return k < ring.knownMade;
  };
  if (k < ring.knownMade) return true;
  if (known(ring.made.load(std::memory_order_acquire))) return true;
  if (ring.working.load(std::memory_order_relaxed) != ring.asked.generation) return false;
  for (int i = 0; i < kPatience; ++i) {
    relax();
    if (known(ring.made.load(std::memory_order_acquire))) return true;
  }
  return false;
}

}  // namespace

FramesAheadOnSecondProcessor::FramesAheadOnSecondProcessor() {
  if (ring.running || platform::pc.host == nullptr) return;
  ring.made.store(0);
  ring.taken.store(0);
  ring.requested.store(0);
  ring.working.store(0);
  ring.sleeping.store(false);
  ring.request = Request{};
  ring.asked = Request{};
  ring.position = 0;
  ring.knownMade = 0;
  ring.failures = 0;
  ring.askAgainAt = 0;
  ring.counts = {};
  processor_ = platform::pc.host->startSecondProcessor(&make, nullptr);
  ring.running = processor_ != nullptr;
}

FramesAheadOnSecondProcessor::~FramesAheadOnSecondProcessor() {
  if (!processor_) return;
  {
    std::lock_guard lock(ring.mutex);
    ring.request.stop = true;
    ring.request.generation = ring.asked.generation + 1;
    ring.requested.store(ring.request.generation);
    ring.sleeping.store(false);
  }
  ring.wake.notify_one();
  processor_.reset();
  ring.running = false;
}

namespace framesAhead {

bool running() {
  return ring.running;
}

bool take(Single& blockFarX, Single& blockFarY) {
  ring.failed = false;
  if (!ring.running || numeric::state.arithmetic != ring.asked.arithmetic || !madeYet()) {
    return false;
  }
  const MadeFrame& made = ring.frames[ring.position % kRingFrames];
  if (made.position != ring.position || made.generation != ring.asked.generation ||
      !(made.from == routineFrom())) {
    return false;
  }
  if (!made.stood) {
    ring.failed = true;
    return false;
  }
  ring.failures = 0;
  ++ring.counts.taken;
  takeReals(state, made.reals);
  blockFarX = made.blockFarX;
  blockFarY = made.blockFarY;
  numeric::state.randomState = made.randomState;
  moveOn();
  // The values of the frames to come are in the other processor's cache: asked for now, they
  // are here by the time those frames begin. Not a frame still being made: its lines would be
  // taken from the maker while it writes them.
  if (ring.position + 1 - ring.asked.first < ring.knownMade) {
    const auto* next =
        reinterpret_cast<const char*>(&ring.frames[(ring.position + 1) % kRingFrames]);
    for (std::size_t b = 0; b < sizeof(MadeFrame); b += 64) __builtin_prefetch(next + b);
  }
  return true;
}

void madeHere() {
  if (!ring.running) return;
  ++ring.counts.madeHere;
  moveOn();
  // Where the frame made ahead did not stand, the maker is asked again only after a while,
  // longer each time in a row, so that phases that never let frames be made ahead cost the
  // loop little.
  if (ring.failed) {
    ring.failed = false;
    ring.failures = ring.failures < 12 ? ring.failures + 1 : 12;
    ring.askAgainAt = ring.position + (std::uint64_t{1} << ring.failures);
  }
  if (ring.position < ring.askAgainAt) return;
  Request r;
  r.generation = ring.asked.generation + 1;
  r.first = ring.position;
  r.from = routineFrom();
  r.arithmetic = numeric::state.arithmetic;
  r.controls = numeric::arithmeticControls();
  {
    std::lock_guard lock(ring.mutex);
    ring.request = r;
    ring.requested.store(r.generation, std::memory_order_release);
  }
  ring.asked = r;
  ring.knownMade = 0;
  wakeMaker();
}

Counts counts() {
  return ring.counts;
}

std::uint64_t madeAndWaiting() {
  if (!ring.running || ring.asked.generation == 0) return 0;
  const std::uint64_t made = ring.made.load(std::memory_order_acquire);
  if (made >> 32 != ring.asked.generation) return 0;
  const std::uint64_t k = ring.position - ring.asked.first;
  const auto count = static_cast<std::uint32_t>(made);
  return count > k ? count - k : 0;
}

}  // namespace framesAhead
}  // namespace smear
