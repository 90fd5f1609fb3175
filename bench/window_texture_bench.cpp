#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "host/window/window_texture.h"

namespace {

// The window's conversion of the VGA memory at the scales it uses (a picture full of random
// pixels: the conversion does the same work whatever the picture).
void BM_PlanarPictureToTexture(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  platform::Vga vga;
  std::mt19937 random(1);
  for (auto& plane : vga.planes) {
    for (auto& b : plane) b = static_cast<std::uint8_t>(random());
  }
  vga.palette = platform::kStandardPalette;
  for (int i = 0; i < 16; ++i) vga.attributeMap[i] = static_cast<std::uint8_t>(i);
  vga.biosMode = 0x12;
  const int pitch = 640 * scale;
  std::vector<host::Texel> texels(static_cast<std::size_t>(pitch) * 480 * scale);
  for (auto _ : state) {
    host::convertPlanarPicture(vga, host::texelPalette(vga), texels.data(), pitch, scale);
    benchmark::DoNotOptimize(texels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(texels.size() * sizeof(host::Texel)));
}
BENCHMARK(BM_PlanarPictureToTexture)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
