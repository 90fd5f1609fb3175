#pragma once
#include "host/run/common_host.h"

namespace host {

// No window: the screen exists only in memory, keys come only from the key script, and the
// program runs as fast as this machine draws.
class HeadlessHost final : public CommonHost {
 public:
  HeadlessHost(const Options& options, RunFiles& files) : CommonHost(options, files) {
    // The run's length is known when the key script ends it.
    showProgress(pollThatEndsTheLoop(options.keys, options.machine.enhancedKeyboard));
  }
  bool keyboardPoll() override {
    script_.deliverDue(++polls_);
    if (progress_) progress_->poll(polls_);
    return !outputFailed();
  }
  bool waitForKey() override { return script_.deliverNext(); }
};

}  // namespace host
