/*
 * Joins the program's name with each part of the state that is set, every part behind its own
 * separator, and words a frame rate for messages with the same rounding.
 */
#include "host/window_title.h"

#include <cmath>

#include "host/number_text.h"

namespace host {
namespace {

constexpr const char* kSeparator = " — ";

// Whole frames, with thousands set apart: 2,000.
std::string grouped(double value) {
  return withThousands(static_cast<std::uint64_t>(std::llround(value)));
}

// Tests the rounded value, so 0.5 up to just under 1.5 takes the singular.
bool one(double value) {
  return std::llround(value) == 1;
}

}  // namespace

std::string windowTitle(const WindowTitleState& state) {
  std::string title = "smear";
  // An unset rate adds nothing, while a set 0 still shows.
  if (state.rate) {
    title += kSeparator;
    title += *state.rate <= 0   ? "full speed"
             : one(*state.rate) ? "1 frame/s"
                                : grouped(*state.rate) + " frames/s";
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

std::string rateSentence(double framesPerSecond) {
  // Taken first, so that no negative rate reaches the unsigned cast in grouped().
  if (framesPerSecond <= 0) return "as many frames a second as this machine draws";
  if (one(framesPerSecond)) return "1 frame a second";
  return grouped(framesPerSecond) + " frames a second";
}

}  // namespace host
