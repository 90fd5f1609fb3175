#pragma once
#include "display/argument_list.h"
#include "display/display_state.h"

namespace display {

// Switch the screen mode: slots screen number, colour switch, active page, visual page.
void setScreenMode(const ArgumentList& arguments);

// The descriptor of a screen number, or nullptr when the system's mode table has none.
const ScreenModeDescriptor* screenModeDescriptor(int screenNumber);

// The text screen that start-up found (screen 0), made current without touching the display.
void useStartupTextScreen();

}  // namespace display
