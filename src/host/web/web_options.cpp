/*
 * Collects the page's word pairs in one pass, a later value replacing an earlier one of the same
 * name, then checks what was kept and returns either the options or the first problem as a
 * message.
 */
#include "host/web/web_options.h"

#include <cstdlib>
#include <optional>

#include "host/shared/option_numbers.h"

namespace host::web {

std::variant<WebOptions, std::string> parseWebOptions(const std::vector<std::string>& words) {
  std::optional<std::string> keys, fps;
  for (std::size_t i = 0; i < words.size(); i += 2) {
    // A name at the end without its value falls through to the refusal below, like an unknown
    // word.
    const bool hasValue = i + 1 < words.size();
    if (words[i] == "--keys" && hasValue) {
      keys = words[i + 1];
    } else if (words[i] == "--fps" && hasValue) {
      fps = words[i + 1];
    } else {
      return "smear: the page takes keys=LIST and fps=N, not '" + words[i] + "'";
    }
  }
  WebOptions options;
  // In the command line's order: the frame rate is checked as it is read, the key script
  // after.
  if (fps) {
    if (std::string problem = numberProblem(*fps, kFramesPerSecondRange); !problem.empty())
      return "smear: --fps: " + problem;
    // The default stays unless a value came and passed the check.
    options.framesPerSecond = std::strtod(fps->c_str(), nullptr);
  }
  if (keys) {
    auto parsed = parseKeyScript(*keys);
    if (auto* error = std::get_if<std::string>(&parsed)) return "smear: --keys: " + *error;
    options.keys = std::get<std::vector<ScriptedKey>>(std::move(parsed));
  }
  return options;
}

}  // namespace host::web
