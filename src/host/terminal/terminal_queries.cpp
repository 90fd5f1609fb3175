#include "host/terminal/terminal_queries.h"

#include <algorithm>

namespace host {
namespace {

// A one-pixel image, only queried (a=q): a terminal that speaks the protocol answers OK,
// others ignore the string.
constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kWindowPixelsQuery = "\x1b[14t";
constexpr std::string_view kCellPixelsQuery = "\x1b[16t";
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
constexpr int kSixelAttribute = 4;

}  // namespace

bool TerminalAnswers::note(const TerminalEvent& event) {
  using Kind = TerminalEvent::Kind;
  switch (event.kind) {
    case Kind::DeviceAttributes:
      attributesCame = true;
      // The first number is the terminal's class; the features follow.
      sixel = std::find(event.numbers.begin() + (event.numbers.empty() ? 0 : 1),
                        event.numbers.end(), kSixelAttribute) != event.numbers.end();
      return true;
    case Kind::KittyGraphics:
      kitty = event.ok;
      return true;
    case Kind::WindowPixels:
      windowHeight = event.numbers[0];
      windowWidth = event.numbers[1];
      return true;
    case Kind::CellPixels:
      cellHeight = event.numbers[0];
      cellWidth = event.numbers[1];
      return true;
    default:
      return false;
  }
}

TerminalSize TerminalAnswers::completed(TerminalSize size) const {
  if (size.pixelWidth > 0 && size.pixelHeight > 0) return size;
  if (windowWidth > 0 && windowHeight > 0) {
    size.pixelWidth = windowWidth;
    size.pixelHeight = windowHeight;
  } else if (cellWidth > 0 && cellHeight > 0) {
    size.pixelWidth = cellWidth * size.columns;
    size.pixelHeight = cellHeight * size.rows;
  }
  return size;
}

std::string capabilityQueries(bool askPixels) {
  std::string queries(kKittyQuery);
  if (askPixels) {
    queries += kWindowPixelsQuery;
    queries += kCellPixelsQuery;
  }
  queries += kDeviceAttributesQuery;
  return queries;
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
  // Sixels first where both are spoken: the same picture pixel for pixel, in a twentieth of
  // the bytes (libchafa sends kitty's pixels uncompressed), which an SSH link keeps up with.
  if (answers.sixel) return PictureProtocol::Sixel;
  if (answers.kitty) return PictureProtocol::Kitty;
  if (environmentSpeaksITerm2) return PictureProtocol::ITerm2;
  return PictureProtocol::Symbols;
}

}  // namespace host
