#include <gtest/gtest.h>

#include "program_fingerprint.h"

namespace {

using testing_support::Fingerprints;
using testing_support::runAndFingerprint;

// The pictures and traces of the program as they stood when these values were taken: any
// change to the drawing or the arithmetic that alters one bit of them fails here. On one
// processor, and with a second one making the frames' arithmetic ahead.
TEST(GoldenPicture, TheExactPictureAfterManyFrames) {
  const struct {
    std::uint64_t frames;
    std::uint64_t picture, trace;
  } cases[] = {
      {1000, 0x8a7f5eff75c2afcbULL, 0x5568559ea2c64493ULL},
      {30000, 0xf88ff9d52011be63ULL, 0x483e2d7bde10b9cdULL},
      {200000, 0x4224f029ce794cb9ULL, 0x789db74e2e8f1965ULL},
  };
  for (const bool second : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(second ? "two processors" : "one processor");
      const Fingerprints f = runAndFingerprint(c.frames, {}, second);
      EXPECT_EQ(f.picture, c.picture) << c.frames << " frames: picture 0x" << std::hex << f.picture;
      EXPECT_EQ(f.trace, c.trace) << c.frames << " frames: trace 0x" << std::hex << f.trace;
    }
  }
}

}  // namespace
