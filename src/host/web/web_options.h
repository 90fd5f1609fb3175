#pragma once
#include <string>
#include <variant>
#include <vector>

#include "host/shared/key_script.h"

namespace host::web {

// What the page's query string sets: the command line's --keys and --fps.
struct WebOptions {
  std::vector<ScriptedKey> keys;
  double framesPerSecond = 1000;  // 0: no cap
};

// The page hands its query string over as the command line's words ("--keys", LIST, "--fps",
// N). Gives the options, or the message the command line gives for the same values.
std::variant<WebOptions, std::string> parseWebOptions(const std::vector<std::string>& words);

}  // namespace host::web
