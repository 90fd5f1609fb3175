/*
 * Appends whichever parts of the state are present in a fixed order, each led by the separator, so
 * an empty state gives just "smear".
 */
#include "host/window/window_title.h"

#include "host/shared/speed_words.h"

namespace host {
namespace {

constexpr const char* kSeparator = " — ";

}  // namespace

std::string windowTitle(const WindowTitleState& state) {
  std::string title = "smear";
  // Tests presence, not value: a rate of 0 still adds its words.
  if (state.rate) {
    title += kSeparator;
    title += rateBrief(*state.rate);
  }
  if (state.paused) {
    title += kSeparator;
    title += "paused";
  }
  if (!state.recording.empty()) {
    title += kSeparator;
    title += "recording " + state.recording;
  }
  if (!state.notice.empty()) {
    title += kSeparator;
    title += state.notice;
  }
  return title;
}

}  // namespace host
