#include "host/output/png_writer.h"

#include <png.h>

#include <string_view>

#include "host/output/output_file.h"

namespace host {
namespace {

// The library's own words would go to standard error beside ours: the failure is ours to tell,
// from its reason, which is kept (a string of the library's own: nothing is allocated).
[[noreturn]] void onPngError(png_structp png, png_const_charp reason) {
  *static_cast<png_const_charp*>(png_get_error_ptr(png)) = reason;
  png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

std::string writeIndexedPng(const IndexedImage& image, OutputFile& file) {
  png_const_charp reason = nullptr;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, onPngError, onPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    file.discard();
    return "cannot write '" + file.path() + "': out of memory";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // A write that failed says why (a full disk); else the encoder itself gave up, most often
    // for want of memory.
    const std::string_view said = reason != nullptr ? reason : "";
    std::string why = file.failed() ? file.failure()
                      : said.find("emory") != std::string_view::npos
                          ? "cannot write '" + file.path() + "': out of memory"
                          : "cannot write '" + file.path() + "': the PNG encoder failed (" +
                                std::string(said) + ")";
    file.discard();
    return why;
  }
  png_init_io(png, file.stream());
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i] = png_color{image.palette[i].red, image.palette[i].green, image.palette[i].blue};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(&image.pixels[y * image.width]));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file.commit();
}

std::string writeIndexedPng(const IndexedImage& image, const std::string& path) {
  OutputFile file;
  if (std::string error = file.open(path); !error.empty()) return error;
  return writeIndexedPng(image, file);
}

}  // namespace host
