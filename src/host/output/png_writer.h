#pragma once
#include <string>

#include "host/output/output_file.h"
#include "host/shared/screen_image.h"

namespace host {

// Write the picture as an 8-bit indexed PNG with its 16-entry palette into an open output
// file, and commit it. Empty on success, else a message saying what failed.
std::string writeIndexedPng(const IndexedImage& image, OutputFile& file);

// The same into a file of this name, which appears whole or not at all.
std::string writeIndexedPng(const IndexedImage& image, const std::string& path);

}  // namespace host
