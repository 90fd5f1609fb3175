#pragma once
#include <cstdint>
#include <string>

namespace host {

// A byte of the program's text as a terminal should show it: a control byte (C0, DEL, or a C1
// byte, which some terminals obey as well) in the caret notation of `cat -v` (ESC as "^[", 9Bh
// as "M-^["), so that the text of a variable cannot set the terminal's colours, title or modes;
// a line feed, a tab and every other byte as it is.
void appendVisible(std::string& text, std::uint8_t byte);

}  // namespace host
