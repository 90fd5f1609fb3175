// The real binary draws the same on one processor as where it may use a second one to make the
// frames' arithmetic ahead, on both arithmetics.
#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace {

using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::runSmear;
using testing_support::TemporaryDirectory;

// While it lives, this process and the programs it starts may use one processor only.
class OneProcessor {
 public:
  OneProcessor() {
    CPU_ZERO(&saved_);
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OneProcessor() { sched_setaffinity(0, sizeof saved_, &saved_); }

 private:
  cpu_set_t saved_;
};

TEST(ProcessorsEndToEnd, OneProcessorDrawsWhatTwoDraw) {
  TemporaryDirectory dir;
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{}, std::vector<std::string>{"NO87="}}) {
    SCOPED_TRACE(environment.empty() ? "coprocessor" : "software arithmetic");
    const auto run = [&](const std::string& name) {
      const ProcessResult r =
          runSmear({"--headless", "--frames", "50000", "--trace", dir.file(name + ".trace"),
                    "--screenshot", dir.file(name + ".png")},
                   environment);
      EXPECT_EQ(r.status, 0) << r.err;
    };
    run("many");
    {
      const OneProcessor one;
      run("one");
    }
    const std::string trace = readFile(dir.file("many.trace"));
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(readFile(dir.file("one.trace")) == trace);
    EXPECT_TRUE(readFile(dir.file("one.png")) == readFile(dir.file("many.png")));
  }
}

}  // namespace
