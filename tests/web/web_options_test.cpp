/*
 * Checks parseWebOptions, which takes option words as a command line would give them and returns a
 * variant: the parsed WebOptions, or the text of a refusal. Accepted values are read from the
 * options, refused ones are compared by message through refusal().
 */
#include "host/web/web_options.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using host::web::parseWebOptions;
using host::web::WebOptions;

std::string refusal(const std::vector<std::string>& words) {
  const auto parsed = parseWebOptions(words);
  const auto* message = std::get_if<std::string>(&parsed);
  // An accepted list yields a marker text, so an unexpected acceptance fails the comparison
  // instead of dereferencing null.
  return message ? *message : "(accepted)";
}

TEST(WebOptionsTest, TheQueryStringsValuesAreTheCommandLines) {
  const auto parsed = parseWebOptions({"--keys", "3:?,3:x", "--fps", "250"});
  ASSERT_TRUE(std::holds_alternative<WebOptions>(parsed));
  const auto& options = std::get<WebOptions>(parsed);
  ASSERT_EQ(options.keys.size(), 2u);
  EXPECT_EQ(options.keys[0].poll, 3u);
  // The low byte, 0x3F, is '?' in ASCII.
  EXPECT_EQ(options.keys[0].code, 0x353F);
  EXPECT_EQ(options.framesPerSecond, 250);

  const auto none = parseWebOptions({});
  ASSERT_TRUE(std::holds_alternative<WebOptions>(none));
  EXPECT_TRUE(std::get<WebOptions>(none).keys.empty());
  // With no words the speed is 1000, while an explicit 0 is kept as 0 and not taken for a missing
  // value.
  EXPECT_EQ(std::get<WebOptions>(none).framesPerSecond, 1000);
  EXPECT_EQ(std::get<WebOptions>(parseWebOptions({"--fps", "0"})).framesPerSecond, 0);
}

TEST(WebOptionsTest, BadValuesGetTheCommandLinesMessages) {
  EXPECT_EQ(refusal({"--fps", "fast"}),
            "smear: --fps: 'fast' is not accepted; give frames a second from 0 (no cap) to "
            "10000000");
  // rfind from position 0 can match only at the start, so this is a prefix check that leaves the
  // rest of the message open.
  EXPECT_EQ(refusal({"--fps", "+5"}).rfind("smear: --fps: '+5' is not accepted", 0), 0u);
  EXPECT_EQ(refusal({"--fps", "0x10"}).rfind("smear: --fps: '0x10' is not accepted", 0), 0u);
  EXPECT_EQ(refusal({"--fps", ""}).rfind("smear: --fps: '' is not accepted", 0), 0u);
  EXPECT_EQ(refusal({"--keys", "0:x"})
                .rfind("smear: --keys: bad key script entry '0:x': N must "
                       "be a whole number from 1 on.",
                       0),
            0u);
  EXPECT_EQ(refusal({"--keys", ""})
                .rfind("smear: --keys: bad key script entry '': the script "
                       "is empty",
                       0),
            0u);
  // As on the command line, the frame rate is refused first.
  EXPECT_EQ(refusal({"--keys", "nonsense", "--fps", "-1"}).rfind("smear: --fps:", 0), 0u);
}

}  // namespace
