/*
 * Checks run-time error reports in two stages: the texts built from a code and an address, then
 * one error raised on a fake host, where the same report must reach the output and the code become
 * the exit status.
 */
#include "errors/run_time_errors.h"

#include <gtest/gtest.h>

#include "fake_host.h"

namespace {

using testing_support::exitStatusOf;

TEST(RunTimeErrorReport, NumberedErrorsNameTheModuleAndTheAddress) {
  EXPECT_EQ(errors::reportFor(5, 0x1000, 0x0019),
            "\r\nIllegal function call in module BRUMI    at address 1000:0019\r\n");
  // Letters in the address fix its form: upper-case hexadecimal, padded to four digits, so 0x00EF
  // prints as 00EF.
  EXPECT_EQ(errors::reportFor(11, 0xABCD, 0x00EF),
            "\r\nDivision by zero in module BRUMI    at address ABCD:00EF\r\n");
}

TEST(RunTimeErrorReport, EveryMessageOfTheTable) {
  // Codes 1, 99 and 255 have no text of their own and share the fallback.
  const struct {
    std::uint16_t code;
    const char* text;
  } cases[] = {
      {5, "Illegal function call"},       {6, "Overflow"},           {7, "Out of memory"},
      {9, "Subscript out of range"},      {11, "Division by zero"},  {14, "Out of string space"},
      {16, "String formula too complex"}, {99, "Unprintable error"}, {1, "Unprintable error"},
      {255, "Unprintable error"}};
  for (const auto& c : cases) EXPECT_EQ(errors::messageFor(c.code), c.text) << c.code;
  EXPECT_EQ(errors::reportFor(99, 0, 0),
            "\r\nUnprintable error in module BRUMI    at address 0000:0000\r\n");
}

TEST(RunTimeErrorReport, StartupFailuresGiveTheirTextAlone) {
  // The address 1:2 is passed but must not appear; 0x9802 has the words of code 7 without module
  // or address.
  EXPECT_EQ(errors::reportFor(0x9800, 1, 2), "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_EQ(errors::reportFor(0x9802, 1, 2), "\r\nOut of memory\r\n");
}

TEST(RunTimeErrorReport, RaisingWritesTheReportAndEndsWithTheErrorNumber) {
  testing_support::FakeHost host;
  testing_support::powerOnReportingToStream(host);
  // The raise takes only a number, so the address in its report comes from here.
  errors::setCallAddress({0x1000, 0x0160});
  EXPECT_EQ(exitStatusOf([] { errors::raiseRunTimeError(99); }), 99);
  EXPECT_EQ(host.output, "\r\nUnprintable error in module BRUMI    at address 1000:0160\r\n");
  EXPECT_EQ(host.endings, 1);
}

}  // namespace
