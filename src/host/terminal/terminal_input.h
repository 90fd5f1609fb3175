#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using TerminalClock = std::chrono::steady_clock;

// An Esc byte with nothing after it for this long is the Esc key; what follows sooner belongs
// to it (a cursor key's sequence, Alt with a key).
inline constexpr auto kEscapeWait = std::chrono::milliseconds(50);

// What a byte sequence from the terminal means to the host.
struct TerminalEvent {
  enum class Kind {
    Key,                  // `code`: a BIOS key code for the program
    Faster,               // Ctrl-Up: the window's key for twice as many frames a second
    Slower,               // Ctrl-Down: half as many
    Pause,                // Pause: hold the picture until the next key
    DeviceAttributes,     // the answer to the primary device attributes query: `numbers`
    SecondaryAttributes,  // the answer to the secondary one: `numbers`, the kind first
    KittyGraphics,        // the answer to the kitty graphics query: `ok` when it works
    WindowPixels,         // the text area's size in pixels: `numbers` = {height, width}
    CellPixels,           // one cell's size in pixels: `numbers` = {height, width}
    TerminalName,         // the terminal's name and version (XTVERSION): `text`
  };
  Kind kind = Kind::Key;
  std::uint16_t code = 0;
  std::vector<int> numbers;
  bool ok = false;
  std::string text;

  static TerminalEvent key(std::uint16_t code) { return {Kind::Key, code, {}, false, {}}; }
  bool operator==(const TerminalEvent&) const = default;
};

// Turns the bytes a terminal sends in raw mode into keys of a PC keyboard (printable
// characters, Enter, Esc, cursor and function keys in the forms common terminals send them,
// Ctrl and Alt combinations) and into the answers to the host's queries. Sequences that mean
// nothing here (mouse reports, answers no one asked for) are dropped whole, so that none of
// their bytes reaches the program as a key.
class TerminalDecoder {
 public:
  // Bytes read at `now`; what they complete is in take() afterwards.
  void feed(std::string_view bytes, TerminalClock::time_point now);
  // Decide what waited long enough: an Esc alone, an unfinished sequence.
  void expire(TerminalClock::time_point now);
  // When expire() has something to decide, if anything waits.
  std::optional<TerminalClock::time_point> deadline() const;
  // The events decoded so far, oldest first; the list is emptied.
  std::vector<TerminalEvent> take();

 private:
  // Decode what the front of the buffer holds; false when it needs more bytes.
  bool decodeOne(bool expired);
  void decodeControlSequence(std::string_view parameters, char final);
  void decodeSingleShift(int modifierParameter, char final);
  void key(std::optional<std::uint16_t> code);
  void consume(std::size_t count) { pending_.erase(0, count); }

  std::string pending_;
  TerminalClock::time_point lastByte_{};
  std::vector<TerminalEvent> events_;
};

}  // namespace host
