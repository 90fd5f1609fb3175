#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// What a window manager does when its close button is pressed: ask the window's client, on
// the display DISPLAY names, to close the window (WM_DELETE_WINDOW). False when it could not
// be sent.
bool askWindowToClose(const std::string& windowId);

// The icons a window offers its window manager (_NET_WM_ICON) as X holds them: for each, its
// width, its height and its pixels (0xAARRGGBB). Empty when it has none.
std::vector<std::uint32_t> windowIconProperty(const std::string& windowId);

}  // namespace testing_support
