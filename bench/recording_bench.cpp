#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <vector>

#include "fake_host.h"
#include "host/recording/recorded_picture.h"
#include "host/recording/recording_image.h"
#include "platform/pc.h"
#include "smear/smear_program.h"

namespace {

constexpr int kFramesPerImage = 20;  // the default of --record-every
constexpr int kImages = 200;

// A recording's images, each after 20 more frames of a picture already full: as the frame
// loop cuts them, and the box's pixels as the screen had them.
struct ProgramImage {
  host::ImageCut cut;
  std::vector<GifPixelType> pixels;
};

const std::vector<ProgramImage>& programImages() {
  static const std::vector<ProgramImage> images = [] {
    testing_support::startInMode12(testing_support::freshQuietHost());
    for (int i = 0; i < 20000; ++i) smear::drawFrame();
    host::RecordedPicture recorded;
    host::ImageCut whole;
    recorded.cut(platform::pc.vga.planes, platform::pc.vga.takeDrawn(), whole);
    std::vector<ProgramImage> made(kImages);
    for (ProgramImage& image : made) {
      for (int f = 0; f < kFramesPerImage; ++f) smear::drawFrame();
      host::ImageCut& cut = image.cut;
      recorded.cut(platform::pc.vga.planes, platform::pc.vga.takeDrawn(), cut);
      for (int y = cut.top; y < cut.top + cut.height; ++y) {
        for (int x = cut.left; x < cut.left + cut.width; ++x) {
          image.pixels.push_back(platform::pixelOf(platform::pc.vga.planes, x, y));
        }
      }
    }
    return made;
  }();
  return images;
}

std::int64_t pixelsOf(const host::ImageCut& cut) {
  return std::int64_t{cut.width} * cut.height;
}

// What the frame loop pays for each image: the box of change found and its rows copied out.
void BM_CutImage(benchmark::State& state) {
  testing_support::startInMode12(testing_support::freshQuietHost());
  for (int i = 0; i < 20000; ++i) smear::drawFrame();
  host::RecordedPicture recorded;
  host::ImageCut cut;
  recorded.cut(platform::pc.vga.planes, platform::pc.vga.takeDrawn(), cut);
  for (auto _ : state) {
    state.PauseTiming();
    for (int f = 0; f < kFramesPerImage; ++f) smear::drawFrame();
    state.ResumeTiming();
    recorded.cut(platform::pc.vga.planes, platform::pc.vga.takeDrawn(), cut);
    benchmark::DoNotOptimize(cut.planes.data());
  }
}
BENCHMARK(BM_CutImage);

// What an encoding thread pays for each image: its pixels made and compressed. Items are
// pixels.
void BM_EncodeImage(benchmark::State& state) {
  const auto& images = programImages();
  host::ImageEncoder encoder;
  host::EncodedImage image;
  std::size_t next = 0;
  std::int64_t pixels = 0;
  for (auto _ : state) {
    const host::ImageCut& cut = images[next++ % images.size()].cut;
    encoder.encode(cut, image);
    pixels += pixelsOf(cut);
    benchmark::DoNotOptimize(image.codes.data());
  }
  state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_EncodeImage);

// The same, kTogether images at a time, as an encoding thread takes them when they wait.
void BM_EncodeImagesTogether(benchmark::State& state) {
  const auto& images = programImages();
  host::ImageEncoder encoder;
  const std::size_t kTogether = static_cast<std::size_t>(state.range(0));
  host::EncodedImage encoded[host::ImageEncoder::kTogether];
  std::size_t next = 0;
  std::int64_t pixels = 0;
  for (auto _ : state) {
    const host::ImageCut* cuts[host::ImageEncoder::kTogether];
    host::EncodedImage* out[host::ImageEncoder::kTogether];
    for (std::size_t i = 0; i < kTogether; ++i) {
      cuts[i] = &images[next++ % images.size()].cut;
      out[i] = &encoded[i];
      pixels += pixelsOf(*cuts[i]);
    }
    encoder.encodeTogether(std::span(cuts, kTogether), std::span(out, kTogether));
    benchmark::DoNotOptimize(encoded[0].codes.data());
  }
  state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_EncodeImagesTogether)->DenseRange(1, host::ImageEncoder::kTogether);

int discard(GifFileType*, const GifByteType*, int count) {
  return count;
}

// The same boxes through the GIF library's own compressor, which the recording does not use;
// only the compression is timed, of every pixel as it is (no transparency).
void BM_EncodeImageWithTheGifLibrary(benchmark::State& state) {
  const auto& images = programImages();
  int error = 0;
  GifFileType* gif = EGifOpen(nullptr, discard, &error);
  GifColorType colours[16] = {};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  EGifPutScreenDesc(gif, 640, 480, 8, 0, map);
  std::size_t next = 0;
  std::int64_t pixels = 0;
  for (auto _ : state) {
    const ProgramImage& image = images[next++ % images.size()];
    const host::ImageCut& cut = image.cut;
    EGifPutImageDesc(gif, cut.left, cut.top, cut.width, cut.height, false, nullptr);
    std::vector<GifPixelType> line = image.pixels;  // the library may change what it is given
    EGifPutLine(gif, line.data(), static_cast<int>(line.size()));
    pixels += pixelsOf(cut);
  }
  state.SetItemsProcessed(pixels);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
}
BENCHMARK(BM_EncodeImageWithTheGifLibrary);

}  // namespace
