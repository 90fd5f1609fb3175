#pragma once
#include <string>

namespace host {

// A speed of the frame loop in words, for people (0 or less: no cap).

// For a title or a status bar: "full speed", "1 frame/s", "2,000 frames/s".
std::string rateBrief(double framesPerSecond);

// For a message: "1 frame a second", "2,000 frames a second".
std::string rateSentence(double framesPerSecond);

}  // namespace host
