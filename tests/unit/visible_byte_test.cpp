// The program's text as a terminal shows it: control bytes in caret notation.
#include "host/shared/visible_byte.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string visible(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) host::appendVisible(shown, static_cast<std::uint8_t>(c));
  return shown;
}

TEST(VisibleByte, ControlBytesAreShownInCaretNotation) {
  const struct {
    std::string bytes, shown;
  } cases[] = {
      {"plain text, 1.5\n", "plain text, 1.5\n"},  // a line feed and a tab are text
      {"a\tb", "a\tb"},
      {"\x1b[31m", "^[[31m"},
      {std::string("\0\x07\x08\x0d\x1f", 5), "^@^G^H^M^_"},
      {"\x7f", "^?"},
      {"\x9b\x80\x9f", "M-^[M-^@M-^_"},  // C1 controls, which some terminals obey
      {"\xa0\xe9\xff", "\xa0\xe9\xff"},  // the code page's letters and signs, as they are
  };
  for (const auto& c : cases) EXPECT_EQ(visible(c.bytes), c.shown) << c.shown;
}

}  // namespace
