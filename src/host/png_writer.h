#pragma once
#include <string>

#include "host/screen_image.h"

namespace host {

// Write the picture as an 8-bit indexed PNG with its 16-entry palette. The file appears whole
// or not at all (written under a temporary name, then renamed). Empty on success, else a
// message saying what failed.
std::string writeIndexedPng(const IndexedImage& image, const std::string& path);

}  // namespace host
