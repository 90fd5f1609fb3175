/*
 * Words a frame rate in a short and a long form, both treating zero or less as no cap and rounding
 * to whole frames.
 */
#include "host/shared/speed_words.h"

#include <cmath>

#include "host/shared/number_text.h"

namespace host {
namespace {

// Whole frames, with thousands set apart: 2,000.
std::string grouped(double value) {
  return withThousands(static_cast<std::uint64_t>(std::llround(value)));
}

bool one(double value) {
  // Tests the rounded value, so the singular matches the number printed: 1.4 reads "1 frame/s",
  // 1.5 "2 frames/s".
  return std::llround(value) == 1;
}

}  // namespace

std::string rateBrief(double framesPerSecond) {
  if (framesPerSecond <= 0) return "full speed";
  if (one(framesPerSecond)) return "1 frame/s";
  return grouped(framesPerSecond) + " frames/s";
}

std::string rateSentence(double framesPerSecond) {
  if (framesPerSecond <= 0) return "as many frames a second as this machine draws";
  if (one(framesPerSecond)) return "1 frame a second";
  return grouped(framesPerSecond) + " frames a second";
}

}  // namespace host
