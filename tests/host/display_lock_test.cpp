/*
 * Checks that holding a display's lock shuts out a second taker for that display alone, until
 * release, and leaves no entry named after this process behind.
 */
#include "display_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using testing_support::DisplayLock;

// A display of this test's own, which no window test uses.
std::string ownDisplay() {
  // The process id keeps test processes running side by side from contending for one lock.
  return "display-lock-test-" + std::to_string(getpid());
}

TEST(DisplayLock, IsHeldByOneAtATime) {
  const std::string display = ownDisplay();
  {
    DisplayLock held(display);
    EXPECT_EQ(DisplayLock::tryTake(display), nullptr);
    EXPECT_NE(DisplayLock::tryTake(display + "-other"), nullptr);
  }
  // The block's end destroyed the holder, so the same name can be taken again.
  EXPECT_NE(DisplayLock::tryTake(display), nullptr);
}

TEST(DisplayLock, LeavesNothingInTheTemporaryDirectories) {
  const std::string display = ownDisplay();
  { DisplayLock held(display); }
  // TMPDIR can point the first path away from /tmp, so both are searched.
  for (const std::filesystem::path& directory :
       {std::filesystem::temp_directory_path(), std::filesystem::path("/tmp")}) {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(std::to_string(getpid())), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
