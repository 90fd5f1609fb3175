#pragma once
#include "host/web/page.h"

namespace host::web {

// The page of index.html, reached through the object its script hands the module
// (Module.smearPage in smear-page.js).
class BrowserPage final : public Page {
 public:
  double milliseconds() override;
  void present(const std::uint8_t* rgba, const CanvasBox& changed) override;
  void showFrames(std::uint64_t frames) override;
  void showSpeed(double framesPerSecond, bool paused) override;
  void askToConfirmSpeed(std::optional<double> framesPerSecond) override;
  void showState(std::string_view state) override;
  void showEnd(int status, std::string_view words, bool canRunAgain) override;
  void showMessage(std::string_view message) override;
  void log(std::string_view line) override;
  void toggleFullscreen() override;
  void saveScreenshot() override;
  bool prefersLessMotion() override;
  std::optional<PageEvent> takeEvent() override;
  void nextAnimationFrame() override;
  void waitForEvent() override;
};

}  // namespace host::web
