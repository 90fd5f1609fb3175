// The real binary with NO87 set draws, frame by frame, what it draws on the coprocessor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace {

using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::runSmear;
using testing_support::TemporaryDirectory;

// The number of the first line where two traces differ, or 0.
int firstDifferentLine(const std::string& a, const std::string& b) {
  int line = 1;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return line;
    if (a[i] == '\n') ++line;
  }
  return a.size() == b.size() ? 0 : line;
}

TEST(No87EndToEnd, TheSoftwareArithmeticDrawsTheSamePicture) {
  constexpr int kFrames = 100000;
  TemporaryDirectory dir;
  const auto run = [&](const std::string& name, const std::vector<std::string>& environment) {
    return runSmear({"--headless", "--keys", std::to_string(kFrames) + ":Esc", "--trace",
                     dir.file(name + ".trace"), "--screenshot", dir.file(name + ".png")},
                    environment);
  };
  const ProcessResult hardware = run("hardware", {});
  const ProcessResult software = run("software", {"NO87=1"});
  EXPECT_EQ(hardware.status, 0) << hardware.err;
  EXPECT_EQ(software.status, 0) << software.err;
  EXPECT_EQ(hardware.out, "");
  EXPECT_EQ(software.out, "1\r\n");  // the value of NO87, echoed at start-up

  const std::string hardwareTrace = readFile(dir.file("hardware.trace"));
  const std::string softwareTrace = readFile(dir.file("software.trace"));
  int lines = 0;
  for (char c : hardwareTrace) lines += c == '\n';
  EXPECT_EQ(lines, kFrames);
  EXPECT_EQ(firstDifferentLine(hardwareTrace, softwareTrace), 0);

  const std::string hardwarePicture = readFile(dir.file("hardware.png"));
  EXPECT_FALSE(hardwarePicture.empty());
  EXPECT_TRUE(hardwarePicture == readFile(dir.file("software.png")));
}

}  // namespace
