#pragma once
// GIF files as a viewer shows them, read by the GIF library's own decoder (not ours): the
// screen after each image, its delay, the colour table and the loop; and indexed PNGs, for
// the screenshots they are compared with.
#include <gif_lib.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using Rgb = std::array<std::uint8_t, 3>;

struct GifMovie {
  int width = 0, height = 0;
  std::vector<Rgb> colours;   // the global colour table
  bool loopsForever = false;  // the application extension with a loop count of 0
  struct Image {
    int left = 0, top = 0, width = 0, height = 0;
    int delay = -1;                    // hundredths of a second; -1: no graphics control extension
    int disposal = -1;                 // the graphics control extension's disposal mode
    int transparent = -1;              // its transparent index
    std::vector<std::uint8_t> screen;  // the whole screen once this image is drawn, as indices
  };
  std::vector<Image> images;
};

namespace detail {

struct MemoryReader {
  const std::string* bytes;
  std::size_t at = 0;
};

inline int readFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(count), reader->bytes->size() - reader->at);
  std::memcpy(out, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

}  // namespace detail

// The movie in `bytes`, or nullopt with the library's reason in `error`.
inline std::optional<GifMovie> readGif(const std::string& bytes, std::string* error = nullptr) {
  detail::MemoryReader reader{&bytes};
  int code = 0;
  GifFileType* gif = DGifOpen(&reader, detail::readFromMemory, &code);
  const auto fail = [&](int why) -> std::optional<GifMovie> {
    if (error != nullptr) *error = GifErrorString(why) ? GifErrorString(why) : "?";
    if (gif != nullptr) DGifCloseFile(gif, &code);
    return std::nullopt;
  };
  if (gif == nullptr) return fail(code);
  if (DGifSlurp(gif) != GIF_OK) return fail(gif->Error);
  GifMovie movie;
  movie.width = gif->SWidth;
  movie.height = gif->SHeight;
  if (gif->SColorMap != nullptr) {
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType c = gif->SColorMap->Colors[i];
      movie.colours.push_back({c.Red, c.Green, c.Blue});
    }
  }
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(movie.width) * movie.height,
                                   static_cast<std::uint8_t>(gif->SBackGroundColor));
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& saved = gif->SavedImages[i];
    GifMovie::Image image;
    image.left = saved.ImageDesc.Left;
    image.top = saved.ImageDesc.Top;
    image.width = saved.ImageDesc.Width;
    image.height = saved.ImageDesc.Height;
    for (int e = 0; e < saved.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = saved.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < saved.ExtensionBlockCount) {
        const ExtensionBlock& data = saved.ExtensionBlocks[e + 1];
        movie.loopsForever =
            data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
      }
    }
    GraphicsControlBlock control;
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
      image.delay = control.DelayTime;
      image.disposal = control.DisposalMode;
      image.transparent = control.TransparentColor;
    }
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const std::uint8_t index = saved.RasterBits[y * image.width + x];
        const int sx = image.left + x, sy = image.top + y;
        if (index == image.transparent || sx >= movie.width || sy >= movie.height) continue;
        screen[static_cast<std::size_t>(sy) * movie.width + sx] = index;
      }
    }
    image.screen = screen;
    movie.images.push_back(std::move(image));
  }
  DGifCloseFile(gif, &code);
  return movie;
}

struct IndexedPng {
  int width = 0, height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<Rgb> palette;
};

// An 8-bit palette PNG as it is stored: its indices and its palette.
inline std::optional<IndexedPng> readIndexedPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::optional<IndexedPng> result;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_bit_depth(png, info) == 8 && png_get_PLTE(png, info, &palette, &entries) != 0) {
      IndexedPng image;
      image.width = static_cast<int>(png_get_image_width(png, info));
      image.height = static_cast<int>(png_get_image_height(png, info));
      png_bytepp rows = png_get_rows(png, info);
      for (int y = 0; y < image.height; ++y) {
        image.indices.insert(image.indices.end(), rows[y], rows[y] + image.width);
      }
      for (int i = 0; i < entries; ++i) {
        image.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
      }
      result = std::move(image);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return result;
}

}  // namespace testing_support
