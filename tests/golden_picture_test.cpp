#include <gtest/gtest.h>

#include <cstring>

#include "fake_host.h"
#include "platform/pc.h"
#include "program/startup.h"

namespace {

using testing_support::exitStatusOf;
using testing_support::FakeHost;

// FNV-1a over bytes: a fingerprint of a picture or a trace.
std::uint64_t fingerprint(const void* data, std::size_t size,
                          std::uint64_t h = 14695981039346656037ULL) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ULL;
  return h;
}

struct Fingerprints {
  std::uint64_t picture, trace;
};

// Run the program for `frames` frames and fingerprint the picture as the ending begins and
// every frame's record.
Fingerprints runAndFingerprint(std::uint64_t frames, std::vector<std::string> environment = {}) {
  FakeHost host;
  platform::MachineConfig config;
  config.environment = std::move(environment);
  config.handle1 = platform::HandleKind::Stream;
  host.recordFrames = true;
  testing_support::powerOn(host, config);
  host.pollKeys = {{frames, 0x011B}};
  Fingerprints f{};
  host.onEnding = [&] {
    f.picture = 14695981039346656037ULL;
    for (const auto& plane : platform::pc.vga.planes) {
      f.picture = fingerprint(plane.data(), platform::Vga::kPlaneBytes, f.picture);
    }
  };
  EXPECT_EQ(exitStatusOf([] { program::startProgram(); }), 0);
  f.trace = 14695981039346656037ULL;
  for (const smear::FrameRecord& r : host.frames) {
    const float reals[] = {r.phase[0], r.phase[1], r.phase[2],  r.phase[3], r.ampY,    r.ampX,
                           r.blobX,    r.blobY,    r.blobColor, r.radius,   r.targetX, r.targetY};
    const int integers[] = {r.color,      r.r,           r.blockLeft, r.blockTop,
                            r.blockWidth, r.blockHeight, r.drawX,     r.drawY};
    f.trace = fingerprint(reals, sizeof reals, f.trace);
    f.trace = fingerprint(integers, sizeof integers, f.trace);
  }
  return f;
}

// The pictures and traces of the program as they stood when these values were taken: any
// change to the drawing or the arithmetic that alters one bit of them fails here.
TEST(GoldenPicture, TheExactPictureAfterManyFrames) {
  const struct {
    std::uint64_t frames;
    std::uint64_t picture, trace;
  } cases[] = {
      {1000, 0x8a7f5eff75c2afcbULL, 0x5568559ea2c64493ULL},
      {30000, 0xf88ff9d52011be63ULL, 0x483e2d7bde10b9cdULL},
      {200000, 0x4224f029ce794cb9ULL, 0x789db74e2e8f1965ULL},
  };
  for (const auto& c : cases) {
    const Fingerprints f = runAndFingerprint(c.frames);
    EXPECT_EQ(f.picture, c.picture) << c.frames << " frames: picture 0x" << std::hex << f.picture;
    EXPECT_EQ(f.trace, c.trace) << c.frames << " frames: trace 0x" << std::hex << f.trace;
  }
}

}  // namespace
