#pragma once
#include "display/argument_list.h"
#include "numeric/string_value.h"

namespace display {

// Set the text colour, the foregroundColor: one slot, the foreground 0 to the mode's highest
// attribute (15). An omitted slot or an empty list keeps the colour. A value above 15, a value
// outside 0 to 255, or any slot after the first (even an omitted one) raises error 5.
void setColor(const ArgumentList& arguments);

// Write a string at the TextCursor in the text colour and end the line. Bytes are drawn as
// glyphs in 8 x 16 cells by the video BIOS, except the control bytes that act (bell, tab, line
// ends, cursor moves, clearing the text window); a line end on the text window's bottom row
// scrolls the window. A string that does not fit in the rest of the line starts on a new line.
// A temporary argument is released.
//
// When handle 1 is not the console nothing is drawn: the string's own bytes go to standard
// output through DOS, control bytes included, and only the line ends printLine makes (the one
// after the string, and one before it when it does not fit the rest of the line) become CR LF.
// The TextCursor counts those line ends as on the screen.
void printLine(const numeric::StringValue& text);

}  // namespace display
