#pragma once
#include <string>

namespace testing_support {

// What a window manager does when its close button is pressed: ask the window's client, on
// the display DISPLAY names, to close the window (WM_DELETE_WINDOW). False when it could not
// be sent.
bool askWindowToClose(const std::string& windowId);

}  // namespace testing_support
