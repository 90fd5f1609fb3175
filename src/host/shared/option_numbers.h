#pragma once
#include <string>
#include <string_view>

namespace host {

// What a number option accepts: a value from lowest to highest, whole (digits only) or not,
// and how a message says so ("a whole number from 1 to 16").
struct NumberRange {
  double lowest, highest;
  std::string_view accepted;
  bool whole = true;
};

// Frames a second, for the window and the web page alike (0: no cap).
inline constexpr NumberRange kFramesPerSecondRange{
    0, 10000000, "frames a second from 0 (no cap) to 10000000", false};

// Empty when `text` is a number in `range`; else what is wrong and what is accepted.
std::string numberProblem(std::string_view text, const NumberRange& range);

}  // namespace host
