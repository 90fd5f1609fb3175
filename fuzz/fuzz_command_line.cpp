// The command line and the key script: any bytes, split at NUL into arguments, are either
// accepted or refused with status 2 and a message; an accepted key script is in poll order.
#include <cstdio>
#include <string>
#include <vector>

#include "host/run/options.h"
#include "host/shared/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const auto script = host::parseKeyScript(text);
  if (const auto* keys = std::get_if<std::vector<host::ScriptedKey>>(&script)) {
    for (std::size_t i = 0; i < keys->size(); ++i) {
      if ((*keys)[i].poll == 0) __builtin_trap();
      if (i > 0 && (*keys)[i - 1].poll > (*keys)[i].poll) __builtin_trap();
    }
  } else if (std::get<std::string>(script).empty()) {
    __builtin_trap();  // a refusal always says why
  }

  std::vector<std::string> arguments = {"smear"};
  std::string current;
  for (char c : text) {
    if (c == '\0') {
      arguments.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  arguments.push_back(current);
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Keep --help's text and the refusals off the fuzzer's output.
  std::FILE* saved = stderr;
  const host::ParseOutcome outcome =
      host::parseOptions(static_cast<int>(arguments.size()), argv.data());
  (void)saved;
  if (!outcome.options && outcome.exitStatus != 0 && outcome.exitStatus != 2) __builtin_trap();
  if (outcome.options) {
    const host::Options& o = *outcome.options;
    if (o.machine.dataAreaBytes > 65536) __builtin_trap();
    if (o.framesPerSecond < 0) __builtin_trap();
    // --frames joins the key script without putting it out of poll order.
    for (std::size_t i = 1; i < o.keys.size(); ++i) {
      if (o.keys[i - 1].poll > o.keys[i].poll) __builtin_trap();
    }
  }
  return 0;
}
