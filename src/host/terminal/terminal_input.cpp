#include "host/terminal/terminal_input.h"

#include <charconv>
#include <cstring>

#include "host/shared/character_keys.h"
#include "platform/key_names.h"

namespace host {
namespace {

using platform::keyCodeFor;
using platform::KeyModifiers;

constexpr char kEsc = 0x1B;

std::optional<std::uint16_t> character(char c, KeyModifiers m = {}) {
  return keyCodeFor(std::string_view(&c, 1), m);
}

// The modifier parameter of a key's sequence: 1 + Shift 1, Alt 2, Ctrl 4, Meta 8 (Meta counts
// as Alt, as the terminals that send it mean it).
KeyModifiers modifiersOf(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  return KeyModifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

// A byte below the space, or DEL: the key of a PC keyboard that sends it.
std::optional<std::uint16_t> controlKey(unsigned char byte) {
  const KeyModifiers ctrl{false, true, false};
  switch (byte) {
    case 0x00:
      return character('2', ctrl);  // Ctrl-@, the PC's Ctrl-2
    case 0x08:
    case 0x7F:
      return keyCodeFor("Backspace", {});
    case 0x09:
      return keyCodeFor("Tab", {});
    case 0x0D:
      return keyCodeFor("Enter", {});
    case 0x1C:
      return character('\\', ctrl);
    case 0x1D:
      return character(']', ctrl);
    case 0x1E:
      return character('6', ctrl);
    case 0x1F:
      return character('-', ctrl);
    default:
      break;
  }
  if (byte >= 0x01 && byte <= 0x1A) return character(static_cast<char>('a' + byte - 1), ctrl);
  return std::nullopt;
}

// The numbers of a sequence's parameters ("1;5" gives 1, 5); an empty one, or one beyond an
// int, is -1. A parameter's sub-parameters (kitty's "97:65") are left out, and so are the
// parameters after the first kMostParameters: no answer or key has as many.
constexpr std::size_t kMostParameters = 64;
constexpr std::size_t kMostNameBytes = 64;

std::vector<int> numbersOf(std::string_view parameters) {
  std::vector<int> numbers;
  while (numbers.size() < kMostParameters) {
    const std::size_t end = parameters.find(';');
    std::string_view one = parameters.substr(0, end);
    one = one.substr(0, one.find(':'));
    int value = -1;
    if (!one.empty()) std::from_chars(one.data(), one.data() + one.size(), value);
    numbers.push_back(value);
    if (end == std::string_view::npos) break;
    parameters.remove_prefix(end + 1);
  }
  return numbers;
}

// The cursor keys by the final byte of their sequences. The enhanced keyboard's separate keys
// are the ones a terminal's cursor keys stand for, as in the window.
std::string_view cursorKey(char final) {
  switch (final) {
    case 'A':
      return "Grey-Up";
    case 'B':
      return "Grey-Down";
    case 'C':
      return "Grey-Right";
    case 'D':
      return "Grey-Left";
    case 'H':
      return "Grey-Home";
    case 'F':
      return "Grey-End";
    case 'E':
      return "Keypad5";  // the keypad's middle key, which some terminals send
    default:
      return {};
  }
}

// A cursor key by its final byte: its code, or Ctrl-Up and Ctrl-Down, the window's keys for
// the speed. False when the byte names no cursor key.
bool cursorKeyPressed(char final, KeyModifiers m, std::vector<TerminalEvent>& events) {
  const std::string_view name = cursorKey(final);
  if (name.empty()) return false;
  if (m.ctrl && !m.alt && (final == 'A' || final == 'B')) {
    events.push_back(
        TerminalEvent{final == 'A' ? TerminalEvent::Kind::Faster : TerminalEvent::Kind::Slower,
                      0,
                      {},
                      false,
                      {}});
  } else if (const auto code = keyCodeFor(name, m)) {
    events.push_back(TerminalEvent::key(*code));
  }
  return true;
}

// The keys sent as CSI N ~.
std::string_view tildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return "Grey-Home";
    case 2:
      return "Grey-Ins";
    case 3:
      return "Grey-Del";
    case 4:
    case 8:
      return "Grey-End";
    case 5:
      return "Grey-PgUp";
    case 6:
      return "Grey-PgDn";
    case 11:
      return "F1";
    case 12:
      return "F2";
    case 13:
      return "F3";
    case 14:
      return "F4";
    case 15:
      return "F5";
    case 17:
      return "F6";
    case 18:
      return "F7";
    case 19:
      return "F8";
    case 20:
      return "F9";
    case 21:
      return "F10";
    case 23:
      return "F11";
    case 24:
      return "F12";
    default:
      return {};
  }
}

// The kitty keyboard protocol's code of the Pause key.
constexpr int kKittyPause = 57362;

}  // namespace

void TerminalDecoder::feed(std::string_view bytes, TerminalClock::time_point now) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  lastByte_ = now;
  while (!pending_.empty() && decodeOne(false)) {
  }
}

void TerminalDecoder::expire(TerminalClock::time_point now) {
  if (pending_.empty() || now - lastByte_ < kEscapeWait) return;
  while (!pending_.empty() && decodeOne(true)) {
  }
}

std::optional<TerminalClock::time_point> TerminalDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return lastByte_ + kEscapeWait;
}

std::vector<TerminalEvent> TerminalDecoder::take() {
  std::vector<TerminalEvent> events;
  events.swap(events_);
  return events;
}

void TerminalDecoder::key(std::optional<std::uint16_t> code) {
  if (code) events_.push_back(TerminalEvent::key(*code));
}

bool TerminalDecoder::decodeOne(bool expired) {
  const auto byte = static_cast<unsigned char>(pending_[0]);
  const std::size_t size = pending_.size();
  if (byte == kEsc) {
    if (size == 1) {
      if (!expired) return false;
      key(keyCodeFor("Esc", {}));
      consume(1);
      return true;
    }
    const char introducer = pending_[1];
    const KeyModifiers alt{false, false, true};
    // Alt with the introducer's own key, when nothing followed it in time.
    const auto altAlone = [&] {
      key(character(introducer, alt));
      consume(2);
      return true;
    };
    switch (introducer) {
      case '[': {
        std::size_t i = 2;
        while (i < size && pending_[i] >= 0x20 && pending_[i] <= 0x3F) ++i;
        if (i == size) {
          if (!expired) return false;
          if (size == 2) return altAlone();
          consume(size);  // a sequence cut short: none of it is a key
          return true;
        }
        const char final = pending_[i];
        if (final < 0x40 || final > 0x7E) {
          consume(i);  // not a sequence after all: what broke it is read on its own
          return true;
        }
        if (final == '[' && i == 2) {
          // The Linux console's F1 to F5: ESC [ [ A to E.
          if (size < 4) {
            if (!expired) return false;
            consume(size);
            return true;
          }
          const char which = pending_[3];
          if (which >= 'A' && which <= 'E') {
            const char name[] = {'F', static_cast<char>('1' + which - 'A'), 0};
            key(keyCodeFor(name, {}));
          }
          consume(4);
          return true;
        }
        decodeControlSequence(std::string_view(pending_).substr(2, i - 2), final);
        consume(i + 1);
        return true;
      }
      case 'O': {
        // SS3: the cursor keys in the application mode, F1 to F4; a modifier digit may come
        // first.
        std::size_t i = 2;
        while (i < size && pending_[i] >= '0' && pending_[i] <= '9') ++i;
        if (i == size) {
          if (!expired) return false;
          if (size == 2) return altAlone();
          consume(size);
          return true;
        }
        int modifier = 1;
        if (i > 2) std::from_chars(pending_.data() + 2, pending_.data() + i, modifier);
        decodeSingleShift(modifier, pending_[i]);
        consume(i + 1);
        return true;
      }
      case 'P':
      case ']':
      case '_':
      case '^':
      case 'X': {
        // A string (an answer to a query): up to ST (ESC \) or BEL.
        std::size_t end = 2, length = 0;
        for (; end < size; ++end) {
          if (pending_[end] == 0x07) {
            length = end + 1;
            break;
          }
          if (pending_[end] == kEsc && end + 1 < size && pending_[end + 1] == '\\') {
            length = end + 2;
            break;
          }
        }
        if (length == 0) {
          if (!expired) return false;
          if (size == 2) return altAlone();
          consume(size);
          return true;
        }
        const std::string_view content = std::string_view(pending_).substr(2, end - 2);
        if (introducer == '_' && !content.empty() && content[0] == 'G') {
          const std::size_t semicolon = content.find(';');
          const bool ok = semicolon != std::string_view::npos &&
                          content.substr(semicolon + 1).substr(0, 2) == "OK";
          events_.push_back(TerminalEvent{TerminalEvent::Kind::KittyGraphics, 0, {}, ok, {}});
        }
        if (introducer == 'P' && content.substr(0, 2) == ">|") {
          // The terminal's name and version (XTVERSION), as much of it as any has.
          events_.push_back(TerminalEvent{TerminalEvent::Kind::TerminalName,
                                          0,
                                          {},
                                          false,
                                          std::string(content.substr(2, kMostNameBytes))});
        }
        consume(length);
        return true;
      }
      case kEsc:
        // Esc, and the second one begins whatever comes next.
        key(keyCodeFor("Esc", {}));
        consume(1);
        return true;
      default:
        break;
    }
    // Alt with a key: the terminal sends Esc before the key's own byte.
    const auto second = static_cast<unsigned char>(introducer);
    if (second >= 0x20 && second < 0x7F) {
      key(character(introducer, alt));
      consume(2);
    } else if (second == 0x0D) {
      key(keyCodeFor("Enter", alt));
      consume(2);
    } else if (second == 0x7F || second == 0x08) {
      key(keyCodeFor("Backspace", alt));
      consume(2);
    } else if (second == 0x09) {
      key(keyCodeFor("Tab", alt));
      consume(2);
    } else if (second >= 0x80) {
      consume(1);  // a character of another script has no Alt code: it is typed alone
    } else {
      key(keyCodeFor("Esc", {}));  // Esc, then a Ctrl key of its own
      consume(1);
    }
    return true;
  }
  if (byte < 0x20 || byte == 0x7F) {
    key(controlKey(byte));
    consume(1);
    return true;
  }
  if (byte < 0x80) {
    key(keyCodeForCharacter(byte));
    consume(1);
    return true;
  }
  const int length = utf8SequenceLength(byte);
  if (length == 0) {
    consume(1);
    return true;
  }
  if (size < static_cast<std::size_t>(length)) {
    if (!expired) return false;
    consume(size);
    return true;
  }
  std::string_view text(pending_.data(), static_cast<std::size_t>(length));
  if (const char32_t c = nextCodePoint(text); c != 0) key(keyCodeForCharacter(c));
  consume(static_cast<std::size_t>(length));
  return true;
}

void TerminalDecoder::decodeControlSequence(std::string_view parameters, char final) {
  char marker = 0;
  if (!parameters.empty() && std::strchr("<=>?", parameters[0]) != nullptr) {
    marker = parameters[0];
    parameters.remove_prefix(1);
  }
  // Intermediate bytes belong to answers and settings, never to a key.
  if (parameters.find_first_of(" !\"#$%&'()*+,-./") != std::string_view::npos) return;
  const std::vector<int> numbers = numbersOf(parameters);
  if ((marker == '?' || marker == '>') && final == 'c') {
    const auto kind = marker == '?' ? TerminalEvent::Kind::DeviceAttributes
                                    : TerminalEvent::Kind::SecondaryAttributes;
    events_.push_back(TerminalEvent{kind, 0, numbers, false, {}});
    return;
  }
  if (marker != 0) return;
  if (final == 't') {
    if (numbers.size() >= 3 && (numbers[0] == 4 || numbers[0] == 6)) {
      const auto kind =
          numbers[0] == 4 ? TerminalEvent::Kind::WindowPixels : TerminalEvent::Kind::CellPixels;
      events_.push_back(TerminalEvent{kind, 0, {numbers[1], numbers[2]}, false, {}});
    }
    return;
  }
  const bool bare = numbers.size() == 1 && numbers[0] == -1;
  const KeyModifiers m = modifiersOf(numbers.size() >= 2 ? numbers[1] : 1);
  if (cursorKeyPressed(final, m, events_)) return;
  switch (final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      if (bare) {
        // The Linux console sends ESC [ P for Pause.
        if (final == 'P')
          events_.push_back(TerminalEvent{TerminalEvent::Kind::Pause, 0, {}, false, {}});
        return;
      }
      key(keyCodeFor(std::string("F") + static_cast<char>('1' + final - 'P'), m));
      return;
    case 'Z':
      key(keyCodeFor("Tab", KeyModifiers{true, false, false}));
      return;
    case '~':
      if (numbers[0] == 27 && numbers.size() >= 3 && numbers[2] > 0 && numbers[2] < 0x7F) {
        // xterm's form for a key with modifiers that has no sequence of its own.
        key(character(static_cast<char>(numbers[2]), m));
        return;
      }
      if (const std::string_view name = tildeKey(numbers[0]); !name.empty()) {
        key(keyCodeFor(name, m));
      }
      return;
    case 'u': {
      // The kitty keyboard protocol's form: the key's character and the modifiers.
      const int code = numbers[0];
      if (code == kKittyPause) {
        if (m.ctrl) {
          key(keyCodeFor("Break", m));
        } else {
          events_.push_back(TerminalEvent{TerminalEvent::Kind::Pause, 0, {}, false, {}});
        }
      } else if (code == 27) {
        key(keyCodeFor("Esc", m));
      } else if (code == 13) {
        key(keyCodeFor("Enter", m));
      } else if (code == 9) {
        key(keyCodeFor("Tab", m));
      } else if (code == 127) {
        key(keyCodeFor("Backspace", m));
      } else if (code > 0x20 && code < 0x7F) {
        key(character(static_cast<char>(code), m));
      }
      return;
    }
    default:
      return;  // mouse reports, focus, answers no one asked for
  }
}

void TerminalDecoder::decodeSingleShift(int modifierParameter, char final) {
  const KeyModifiers m = modifiersOf(modifierParameter);
  if (cursorKeyPressed(final, m, events_)) return;
  if (final >= 'P' && final <= 'S') {
    key(keyCodeFor(std::string("F") + static_cast<char>('1' + final - 'P'), m));
    return;
  }
  if (final == 'M') {
    key(keyCodeFor("Enter", m));  // the keypad's Enter in the application mode
    return;
  }
  // The keypad in the application mode: its digits and signs.
  constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') key(keyCodeForCharacter(kKeypad[final - 'j']));
}

}  // namespace host
