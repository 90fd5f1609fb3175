// The README's picture is what scripts/readme-gif.sh makes with this build: the same bytes,
// small enough for a page, and shown near the top of the README.
#include <gtest/gtest.h>

#include <string>

#include "run_binary.h"

namespace {

using testing_support::readFile;
using testing_support::shellQuote;
using testing_support::TemporaryDirectory;

TEST(ReadmeGif, IsWhatTheScriptMakes) {
  TemporaryDirectory dir;
  const std::string made = dir.file("smear.gif");
  const std::string command = "env -u NO87 SMEAR=" + shellQuote(SMEAR_BINARY) + " bash " +
                              shellQuote(std::string(SMEAR_SOURCE_DIR) + "/scripts/readme-gif.sh") +
                              " " + shellQuote(made) + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string committed = readFile(std::string(SMEAR_SOURCE_DIR) + "/docs/smear.gif");
  EXPECT_TRUE(readFile(made) == committed)
      << "docs/smear.gif is not what the program makes now: run bash scripts/readme-gif.sh";
  EXPECT_LT(committed.size(), 500u * 1024) << "too large for the README";
  const std::string readme = readFile(std::string(SMEAR_SOURCE_DIR) + "/README.md");
  const auto shown = readme.find("](docs/smear.gif)");
  EXPECT_NE(shown, std::string::npos);
  EXPECT_LT(shown, readme.find("## ")) << "the picture comes before the first section";
}

}  // namespace
