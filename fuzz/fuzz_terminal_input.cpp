// The terminal host's decoder with any bytes a terminal (or a line noise) may send, in any
// pieces: the same events whether the bytes come at once or apart in time, and nothing left
// waiting once the Esc wait has passed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminal/terminal_input.h"

namespace {

using host::TerminalClock;
using host::TerminalDecoder;
using host::TerminalEvent;

void require(bool condition, const char* rule) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", rule);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte cuts the rest into pieces of 1 to 16 bytes.
  const std::size_t piece = data[0] % 16 + 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const TerminalClock::time_point start{};

  TerminalDecoder whole;
  whole.feed(bytes, start);
  whole.expire(start + host::kEscapeWait);
  const std::vector<TerminalEvent> once = whole.take();
  require(!whole.deadline(), "nothing waits after the Esc wait");

  TerminalDecoder pieces;
  std::vector<TerminalEvent> apart;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    pieces.feed(std::string_view(bytes).substr(at, piece), start);
    for (const TerminalEvent& e : pieces.take()) apart.push_back(e);
  }
  pieces.expire(start + host::kEscapeWait);
  for (const TerminalEvent& e : pieces.take()) apart.push_back(e);
  require(apart == once, "the pieces decode as the whole");
  require(!pieces.deadline(), "nothing waits after the Esc wait, in pieces");
  return 0;
}
