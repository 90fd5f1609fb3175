#pragma once
#include "host/common_host.h"

namespace host {

// No window: the screen exists only in memory, keys come only from the key script, and the
// program runs as fast as this machine draws.
class HeadlessHost final : public CommonHost {
 public:
  using CommonHost::CommonHost;
  bool keyboardPoll() override {
    script_.deliverDue(++polls_);
    return !outputFailed();
  }
  bool waitForKey() override { return script_.deliverNext(); }
};

}  // namespace host
