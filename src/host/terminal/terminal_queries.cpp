#include "host/terminal/terminal_queries.h"

#include <algorithm>
#include <cstdint>

namespace host {
namespace {

// A one-pixel image, only queried (a=q): a terminal that speaks the protocol answers OK,
// others ignore the string.
constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kWindowPixelsQuery = "\x1b[14t";
constexpr std::string_view kCellPixelsQuery = "\x1b[16t";
constexpr std::string_view kSecondaryAttributesQuery = "\x1b[>c";
constexpr std::string_view kNameQuery = "\x1b[>q";
constexpr int kSixelAttribute = 4;
// The secondary device attributes' first number: 'T' for tmux, 'S' for GNU screen.
constexpr int kTmuxKind = 84, kScreenKind = 83;
// GNU screen passes on at most this much of one string.
constexpr std::size_t kScreenPiece = 512;

bool startsWith(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

Multiplexer multiplexerOf(const char* tmux, const char* sty, const char* term) {
  if ((tmux != nullptr && *tmux != 0) || startsWith(term, "tmux")) return Multiplexer::Tmux;
  if ((sty != nullptr && *sty != 0) || startsWith(term, "screen")) return Multiplexer::Screen;
  return Multiplexer::None;
}

bool TerminalAnswers::note(const TerminalEvent& event) {
  using Kind = TerminalEvent::Kind;
  const auto number = [&](std::size_t i) {
    return i < event.numbers.size() ? event.numbers[i] : -1;
  };
  switch (event.kind) {
    case Kind::DeviceAttributes:
      attributesCame = true;
      // The first number is the terminal's class; the features follow.
      sixel = std::find(event.numbers.begin() + (event.numbers.empty() ? 0 : 1),
                        event.numbers.end(), kSixelAttribute) != event.numbers.end();
      return true;
    case Kind::SecondaryAttributes:
      terminalKind = number(0);
      return true;
    case Kind::TerminalName:
      name = event.text;
      return true;
    case Kind::KittyGraphics:
      kitty = event.ok;
      return true;
    case Kind::WindowPixels:
      windowHeight = number(0);
      windowWidth = number(1);
      return true;
    case Kind::CellPixels:
      cellHeight = number(0);
      cellWidth = number(1);
      return true;
    default:
      return false;
  }
}

Multiplexer TerminalAnswers::multiplexer() const {
  return terminalKind == kTmuxKind     ? Multiplexer::Tmux
         : terminalKind == kScreenKind ? Multiplexer::Screen
                                       : Multiplexer::None;
}

TerminalSize TerminalAnswers::completed(TerminalSize told) const {
  TerminalSize size = boundedSize(told);
  if (size.pixelWidth > 0 && size.pixelHeight > 0) return size;
  const auto sane = [](int pixels, int cells) {
    return cells > 0 && pixels >= cells &&
           static_cast<std::int64_t>(pixels) <= static_cast<std::int64_t>(cells) * kMostCellPixels;
  };
  if (sane(windowWidth, size.columns) && sane(windowHeight, size.rows)) {
    size.pixelWidth = windowWidth;
    size.pixelHeight = windowHeight;
  } else if (cellWidth >= 1 && cellWidth <= kMostCellPixels && cellHeight >= 1 &&
             cellHeight <= kMostCellPixels) {
    // At most kMostCellPixels x kMostColumns: no int overflows.
    size.pixelWidth = cellWidth * size.columns;
    size.pixelHeight = cellHeight * size.rows;
  }
  return size;
}

std::string multiplexerQueries() {
  return std::string(kSecondaryAttributesQuery) + std::string(kNameQuery) +
         std::string(kDeviceAttributesQuery);
}

std::string capabilityQueries(bool askPixels, bool askKitty) {
  std::string queries;
  if (askKitty) queries += kKittyQuery;
  if (askPixels) {
    queries += kWindowPixelsQuery;
    queries += kCellPixelsQuery;
  }
  queries += kDeviceAttributesQuery;
  return queries;
}

TerminalProbe::TerminalProbe(TerminalMode mode, Multiplexer environment, bool pixelsKnown)
    : mode_(mode), environment_(environment), pixelsKnown_(pixelsKnown) {
  rounds_ = mode == TerminalMode::Auto && environment == Multiplexer::None ? 2 : 1;
}

std::string TerminalProbe::nextRound() {
  if (sent_ >= rounds_) return {};
  ++sent_;
  if (rounds_ == 2 && sent_ == 1) return multiplexerQueries();
  const bool askKitty = mode_ == TerminalMode::Auto && multiplexer() == Multiplexer::None;
  const std::string name = mode_ == TerminalMode::Sixel && environment_ == Multiplexer::None
                               ? std::string(kNameQuery)
                               : std::string();
  if (!askKitty && pixelsKnown_) return name + std::string(kDeviceAttributesQuery);
  return name + capabilityQueries(!pixelsKnown_, askKitty);
}

PictureProtocol chooseProtocol(TerminalMode mode, const TerminalAnswers& answers,
                               bool environmentSpeaksITerm2) {
  switch (mode) {
    case TerminalMode::Kitty:
      return PictureProtocol::Kitty;
    case TerminalMode::Sixel:
      return PictureProtocol::Sixel;
    case TerminalMode::Symbols:
      return PictureProtocol::Symbols;
    case TerminalMode::Auto:
      break;
  }
  // Sixels first where both are spoken: every terminal that speaks them draws them alike,
  // where kitty's protocol is spoken in parts by some.
  if (answers.sixel) return PictureProtocol::Sixel;
  if (answers.kitty) return PictureProtocol::Kitty;
  if (environmentSpeaksITerm2) return PictureProtocol::ITerm2;
  return PictureProtocol::Symbols;
}

std::string passedThrough(std::string_view bytes, Multiplexer multiplexer) {
  if (multiplexer == Multiplexer::None || bytes.empty()) return std::string(bytes);
  std::string out;
  if (multiplexer == Multiplexer::Tmux) {
    // One string, every Esc in it doubled.
    out.reserve(bytes.size() + bytes.size() / 8 + 16);
    out += "\x1bPtmux;";
    for (const char c : bytes) {
      if (c == '\x1b') out += '\x1b';
      out += c;
    }
    out += "\x1b\\";
    return out;
  }
  // GNU screen passes on the content of each of its DCS strings, which ends at the first Esc
  // and backslash in it: every Esc of the bytes ends a piece, and what follows begins the next.
  std::size_t start = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\x1b' || at + 1 - start == kScreenPiece || at + 1 == bytes.size()) {
      out += "\x1bP";
      out.append(bytes.substr(start, at + 1 - start));
      out += "\x1b\\";
      start = at + 1;
    }
  }
  return out;
}

}  // namespace host
