#pragma once
#include <cstdint>

#include "numeric/single.h"

namespace display {

using ColorIndex = std::uint8_t;  // 0 to 15 in screen mode 12

// A fixed, read-only record per screen mode.
struct ScreenModeDescriptor {
  int screenNumber;
  std::uint8_t biosMode;
  int textColumns, textRows;
  int pixelWidth, pixelHeight;
  int highestAttribute;
  int highestPage;
  std::uint8_t scrollFillColor;
  std::uint8_t defaultForeground;
  int aspectFactors[2];  // in 256ths
  bool graphics;
};

// The clip window: inclusive signed 16-bit bounds and an origin added to absolute points.
struct Viewport {
  std::int16_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  std::int16_t xOrigin = 0, yOrigin = 0;
};

// The last point a drawing operation resolved.
struct GraphicsCursor {
  std::int16_t x = 0, y = 0;
};

// A point handed to the display before a drawing operation.
struct PendingPoint {
  static constexpr std::uint8_t kXReady = 0x01;  // x holds the 16-bit value
  static constexpr std::uint8_t kXReal = 0x02;   // realX waits for conversion
  static constexpr std::uint8_t kYReady = 0x04;
  static constexpr std::uint8_t kYReal = 0x08;
  static constexpr std::uint8_t kRelative = 0x10;  // measured from the GraphicsCursor
  std::uint8_t flags = 0;
  numeric::Single realX = 0, realY = 0;
  std::int16_t x = 0, y = 0;
};

// Row and column of the next character, both 1-based; the column may stand at 81.
struct TextCursor {
  std::uint8_t row = 1, column = 1;
};

// The rows between which text output scrolls, 1-based and inclusive.
struct TextWindow {
  std::uint8_t top = 1, bottom = 24;
};

// The optional settings for the next drawCircle, each with its given-flag. They belong to the
// pending first point: handing over a point clears them.
struct CircleOptions {
  bool startGiven = false, endGiven = false, aspectGiven = false;
  numeric::Single startAngle = 0, endAngle = 0;
  int aspect = 256;            // a, in 256ths
  bool scalesVertical = true;  // the aspect scales the vertical radius
};

struct DisplayState {
  const ScreenModeDescriptor* mode = nullptr;  // the current descriptor
  bool colorSwitch = true;
  int activePage = 0, visualPage = 0;
  int textColumns = 80, textRows = 25;
  Viewport viewport;
  GraphicsCursor graphicsCursor;
  ColorIndex foregroundColor = 7;
  ColorIndex drawColor = 15;  // the selected drawing colour
  PendingPoint firstPoint, secondPoint;
  CircleOptions circleOptions;
  TextCursor textCursor;
  TextWindow textWindow;
  bool used = false;            // any display or drawing operation has run since start-up
  bool stdoutIsConsole = true;  // printLine draws; otherwise its bytes go to standard output
};

extern DisplayState state;

}  // namespace display
