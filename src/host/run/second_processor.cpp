#include "host/run/second_processor.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace host {
namespace {

class ThreadBeside final : public platform::SecondProcessor {
 public:
  explicit ThreadBeside(std::thread thread) : thread_(std::move(thread)) {}
  ~ThreadBeside() override { thread_.join(); }

 private:
  std::thread thread_;
};

bool moreThanOneProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed) > 1;
  return std::thread::hardware_concurrency() > 1;
}

}  // namespace

std::unique_ptr<platform::SecondProcessor> startThreadBeside(void (*work)(void*), void* context) {
  if (!moreThanOneProcessor()) return nullptr;
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::unique_ptr<platform::SecondProcessor> processor;
  try {
    std::thread thread(work, context);
    try {
      processor = std::make_unique<ThreadBeside>(std::move(thread));
    } catch (const std::bad_alloc&) {
      // The work has begun: it is asked to end only through what it was given, so it is left
      // to itself; the loop that asked sees no processor and does the work.
      thread.detach();
    }
  } catch (const std::system_error&) {
    // No thread to be had: the work is done on the loop's own.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return processor;
}

}  // namespace host
