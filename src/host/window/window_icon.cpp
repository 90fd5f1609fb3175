/*
 * Decodes the built-in PNG icons into 32-bit pixels with libpng's simplified API, skipping any
 * that fail or whose real size differs from the declared one.
 */
#include "host/window/window_icon.h"

#include <png.h>

#include <bit>

namespace host {

std::vector<IconPixels> windowIcons() {
  std::vector<IconPixels> icons;
  for (const IconFile& file : iconFiles()) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.png, file.bytes) == 0) continue;
    // The bytes of a 32-bit 0xAARRGGBB in this machine's order.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    IconPixels icon;
    icon.size = file.size;
    if (image.width != static_cast<png_uint_32>(file.size) ||
        image.height != static_cast<png_uint_32>(file.size)) {
      // Skipping the finishing read leaves libpng's state to be freed here; png_image_finish_read
      // frees it itself, even on failure.
      png_image_free(&image);
      continue;
    }
    icon.argb.resize(static_cast<std::size_t>(file.size) * file.size);
    // A row stride of 0 means rows packed without gaps.
    if (png_image_finish_read(&image, nullptr, icon.argb.data(), 0, nullptr) == 0) continue;
    icons.push_back(std::move(icon));
  }
  return icons;
}

}  // namespace host
