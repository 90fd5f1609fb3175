#pragma once
// The program run for a number of frames, fingerprinted: the picture as the ending begins and
// every frame's record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fake_host.h"
#include "platform/pc.h"
#include "program/startup.h"

namespace testing_support {

// FNV-1a over bytes: a fingerprint of a picture or a trace.
inline std::uint64_t fingerprint(const void* data, std::size_t size,
                                 std::uint64_t h = 14695981039346656037ULL) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ULL;
  return h;
}

struct Fingerprints {
  std::uint64_t picture, trace;
};

// With `secondProcessor`, the host lends the program one.
inline Fingerprints runAndFingerprint(std::uint64_t frames,
                                      std::vector<std::string> environment = {},
                                      bool secondProcessor = false) {
  FakeHost host;
  host.secondProcessor = secondProcessor;
  platform::MachineConfig config;
  config.environment = std::move(environment);
  config.handle1 = platform::HandleKind::Stream;
  host.recordFrames = true;
  powerOn(host, config);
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

}  // namespace testing_support
