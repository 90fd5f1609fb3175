#include "display/text_output.h"

#include "display/raster_surface.h"

namespace display {

// Placeholders until text output is built.
void setColor(const ArgumentList&) { noteDisplayUsed(); }
void printLine(const numeric::StringValue& text) {
  noteDisplayUsed();
  numeric::releaseIfTemporary(text);
}

}  // namespace display
