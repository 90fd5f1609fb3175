#pragma once
#include "display/argument_list.h"
#include "numeric/string_value.h"

namespace display {

// Set the text colour: one slot, the foreground 0 to 15.
void setColor(const ArgumentList& arguments);

// Draw a string at the TextCursor in the text colour and end the line; to standard output
// with CR LF instead when handle 1 is not the console.
void printLine(const numeric::StringValue& text);

}  // namespace display
