// The real binary limited to each vector code draws what it draws with the widest.
#include <gtest/gtest.h>

#include <string>

#include "run_binary.h"

namespace {

using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::runSmear;
using testing_support::TemporaryDirectory;

// The widest code's run is the reference: the same headless run is repeated with each narrower
// code, and its trace and screenshot must match byte for byte.
TEST(VectorCodeEndToEnd, EveryCodeDrawsTheSamePictureAndTrace) {
  TemporaryDirectory dir;
  const auto run = [&](const std::string& name, const std::string& code) {
    const ProcessResult r =
        runSmear({"--headless", "--frames", "20000", "--trace", dir.file(name + ".trace"),
                  "--screenshot", dir.file(name + ".png")},
                 {"SMEAR_VECTOR_CODE=" + code});
    EXPECT_EQ(r.status, 0) << code << ": " << r.err;
  };
  run("widest", "avx512");
  const std::string trace = readFile(dir.file("widest.trace"));
  const std::string picture = readFile(dir.file("widest.png"));
  // Two empty files would compare equal, so the reference has to hold something before it is
  // compared.
  ASSERT_FALSE(trace.empty());
  ASSERT_FALSE(picture.empty());
  for (const std::string code : {"avx2", "generic"}) {
    run(code, code);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both whole files on a mismatch;
    // the code's name is enough.
    EXPECT_TRUE(readFile(dir.file(code + ".trace")) == trace) << code;
    EXPECT_TRUE(readFile(dir.file(code + ".png")) == picture) << code;
  }
}

TEST(VectorCodeEndToEnd, AnUnknownCodeIsRefusedNamingWhatIsKnown) {
  const ProcessResult r = runSmear({"--headless", "--frames", "1"}, {"SMEAR_VECTOR_CODE=sse9"});
  EXPECT_EQ(r.status, 2);
  // The whole of standard error is compared, so an extra line fails this too.
  EXPECT_EQ(r.err, "smear: SMEAR_VECTOR_CODE: 'sse9' is not known; give generic, avx2 or avx512\n");
}

}  // namespace
