#include "numeric/string_value.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "display/display_state.h"
#include "fake_host.h"
#include "numeric/string_storage_state.h"

namespace {

using numeric::StringOrdering;
using numeric::StringValue;
using numeric::StringVariable;
using testing_support::exitStatusOf;
using testing_support::FakeHost;

constexpr std::size_t kFullStorage = 21058;  // what a 64 KB data area leaves for strings

// A fresh machine whose reports go to standard output (no key prompt), with string storage.
class Strings : public ::testing::Test {
 protected:
  void SetUp() override { startWith(kFullStorage); }
  void startWith(std::size_t storageBytes) {
    platform::MachineConfig config;
    config.handle1 = platform::HandleKind::Stream;
    testing_support::powerOn(host, config);
    display::state.stdoutIsConsole = false;
    ASSERT_TRUE(numeric::setUpStringStorage(storageBytes));
  }
  FakeHost host;
};

StringValue temporaryOf(std::string_view bytes) {
  const StringValue t = numeric::makeTemporary(static_cast<std::uint16_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), numeric::temporaryBytes(t).begin());
  return t;
}

std::string textOf(const StringValue& value) {
  const auto bytes = numeric::stringBytes(value);
  return std::string(bytes.begin(), bytes.end());
}

enum class Source { Literal, Variable, Temporary };

// The same bytes as each kind of value; a variable is assigned from a copy of the literal.
StringValue valueOf(Source kind, const std::string& bytes, StringVariable& holder) {
  switch (kind) {
    case Source::Literal:
      return numeric::literalString(bytes);
    case Source::Variable:
      numeric::assignString(holder, numeric::literalString(bytes));
      return holder.value();
    case Source::Temporary:
      return temporaryOf(bytes);
  }
  return {};
}

struct Comparison {
  std::string first, second;
  StringOrdering expected;
};

const std::vector<Comparison> kComparisons = {
    {"", "", StringOrdering::Equal},
    {"", "?", StringOrdering::Less},
    {"?", "", StringOrdering::Greater},
    {"?", "?", StringOrdering::Equal},
    {"?", "?x", StringOrdering::Less},
    {std::string("\0;", 2), "?", StringOrdering::Less},  // an extended key's text
    {"?", std::string("\0\x86", 2), StringOrdering::Greater},
    {"\xFF", "a", StringOrdering::Greater},  // bytes compare unsigned
    {"\x80", "\x7F", StringOrdering::Greater},
    {"ab", "b", StringOrdering::Less},  // the first difference decides, not the length
    {"b", "ab", StringOrdering::Greater},
    {"abc", "abd", StringOrdering::Less},
    {std::string("a\0", 2), "a", StringOrdering::Greater},  // a NUL byte is a byte like others
    {"Sia programa parase Kantrupas", "Sia programa parase Kantrupas", StringOrdering::Equal},
};

TEST_F(Strings, ComparisonsWhateverKindOfValueTheyAre) {
  for (const Comparison& c : kComparisons) {
    for (Source a : {Source::Literal, Source::Variable, Source::Temporary}) {
      for (Source b : {Source::Literal, Source::Variable, Source::Temporary}) {
        StringVariable firstHolder, secondHolder;
        const StringValue first = valueOf(a, c.first, firstHolder);
        const StringValue second = valueOf(b, c.second, secondHolder);
        SCOPED_TRACE("\"" + c.first + "\" vs \"" + c.second + "\", kinds " +
                     std::to_string(static_cast<int>(a)) + std::to_string(static_cast<int>(b)));
        EXPECT_EQ(numeric::compareStrings(first, second), c.expected);
        // Temporaries are released; variables keep their values.
        EXPECT_EQ(numeric::temporaryCount(), 0);
        if (a == Source::Variable) {
          EXPECT_EQ(textOf(firstHolder.value()), c.first);
        }
        if (b == Source::Variable) {
          EXPECT_EQ(textOf(secondHolder.value()), c.second);
        }
        numeric::assignString(firstHolder, numeric::literalString(""));
        numeric::assignString(secondHolder, numeric::literalString(""));
      }
    }
  }
}

TEST_F(Strings, AssigningATemporaryTakesItsBytesOverWithoutCopying) {
  StringVariable keyText;
  const StringValue key = temporaryOf(std::string("\0\x3B", 2));
  const std::uint8_t* where = numeric::stringBytes(key).data();
  const std::size_t freeBefore = numeric::freeStringBytes();
  numeric::assignString(keyText, key);
  EXPECT_EQ(numeric::temporaryCount(), 0);
  EXPECT_EQ(numeric::freeStringBytes(), freeBefore);
  EXPECT_EQ(numeric::stringBytes(keyText.value()).data(), where);
  EXPECT_EQ(textOf(keyText.value()), std::string("\0\x3B", 2));
}

TEST_F(Strings, AssigningALiteralOrAVariableCopiesAndReleasesTheOldValue) {
  const std::string credit = "Sia programa parase Kantrupas";
  StringVariable a, b;
  numeric::assignString(a, numeric::literalString(credit));
  EXPECT_NE(numeric::stringBytes(a.value()).data(),
            reinterpret_cast<const std::uint8_t*>(credit.data()));
  numeric::assignString(b, a.value());
  EXPECT_NE(numeric::stringBytes(b.value()).data(), numeric::stringBytes(a.value()).data());
  numeric::assignString(a, temporaryOf("?"));  // b keeps its own copy
  EXPECT_EQ(textOf(a.value()), "?");
  EXPECT_EQ(textOf(b.value()), credit);
  numeric::assignString(b, b.value());  // onto itself
  EXPECT_EQ(textOf(b.value()), credit);
  // Only the two current values hold storage once the holes are closed up.
  const std::size_t held = (4 + 1) + (4 + credit.size());
  EXPECT_EQ(numeric::compactAndTakeFreeBlock().size(), kFullStorage - held);
  EXPECT_EQ(numeric::freeStringBytes(), kFullStorage - held);
}

TEST_F(Strings, AssigningTheEmptyStringLeavesLengthZeroAndNoStorage) {
  StringVariable keyText;
  numeric::assignString(keyText, temporaryOf("x"));
  numeric::assignString(keyText, numeric::literalString(""));
  EXPECT_EQ(keyText.value().length, 0);
  EXPECT_EQ(numeric::compareStrings(keyText.value(), numeric::literalString("")),
            StringOrdering::Equal);
  EXPECT_EQ(numeric::compactAndTakeFreeBlock().size(), kFullStorage);
  numeric::assignString(keyText, numeric::makeTemporary(0));
  EXPECT_EQ(keyText.value().length, 0);
  EXPECT_EQ(numeric::temporaryCount(), 0);
}

TEST_F(Strings, TwentyTemporariesAtOnceAndNotOneMore) {
  for (int i = 0; i < 20; ++i) temporaryOf("t");
  EXPECT_EQ(numeric::temporaryCount(), 20);
  EXPECT_EQ(exitStatusOf([] { numeric::makeTemporary(0); }), 16);
  EXPECT_NE(host.output.find("String formula too complex"), std::string::npos);
  EXPECT_EQ(numeric::temporaryCount(), 0);  // the report released them
}

TEST_F(Strings, ConsumedTemporariesMakeRoomForNewOnes) {
  StringVariable v;
  for (int i = 0; i < 100; ++i) {
    numeric::assignString(v, temporaryOf("k"));
    numeric::compareStrings(temporaryOf("a"), temporaryOf("b"));
  }
  EXPECT_EQ(numeric::temporaryCount(), 0);
}

TEST_F(Strings, TheFillCannotBorrowTheFreeBlockWhileTwentyTemporariesExist) {
  for (int i = 0; i < 20; ++i) numeric::makeTemporary(0);
  EXPECT_EQ(exitStatusOf([] { numeric::compactAndTakeFreeBlock(); }), 16);
}

TEST_F(Strings, CompactionMovesTheLiveValuesAndFreesOneBlock) {
  std::vector<StringVariable> variables(40);
  for (std::size_t i = 0; i < variables.size(); ++i) {
    numeric::assignString(variables[i],
                          temporaryOf(std::string(10 + i, static_cast<char>('A' + i))));
  }
  // Empty every other one: their records become holes between live ones.
  for (std::size_t i = 0; i < variables.size(); i += 2) {
    numeric::assignString(variables[i], numeric::literalString(""));
  }
  const std::size_t freeBefore = numeric::freeStringBytes();
  const auto block = numeric::compactAndTakeFreeBlock();
  EXPECT_EQ(block.size(), freeBefore);
  // The borrowed block is scribbled over: the values are not in it.
  std::fill(block.begin(), block.end(), 0xEE);
  for (std::size_t i = 1; i < variables.size(); i += 2) {
    EXPECT_EQ(textOf(variables[i].value()), std::string(10 + i, static_cast<char>('A' + i)));
  }
}

TEST_F(Strings, OutOfStringSpaceOnlyWhenCompactionCannotHelp) {
  startWith(300);
  StringVariable a, b;
  // Each 90-byte value takes 94 bytes with its header: two values and a new one fit, and the
  // holes the replaced values leave are closed up when room runs short.
  for (int i = 0; i < 50; ++i) {
    numeric::assignString(a, temporaryOf(std::string(90, 'a')));
    numeric::assignString(b, numeric::literalString(std::string(90, 'b')));
  }
  EXPECT_EQ(textOf(a.value()), std::string(90, 'a'));
  EXPECT_EQ(textOf(b.value()), std::string(90, 'b'));
  // A larger third value does not fit beside the two live ones.
  EXPECT_EQ(exitStatusOf([] { numeric::makeTemporary(120); }), 14);
  EXPECT_NE(host.output.find("Out of string space"), std::string::npos);
}

TEST_F(Strings, CopyingIntoAFullStorageIsOutOfStringSpace) {
  startWith(100);
  StringVariable a, b;
  const std::string big(60, 'x');
  numeric::assignString(a, numeric::literalString(big));
  EXPECT_EQ(exitStatusOf([&] { numeric::assignString(b, a.value()); }), 14);
}

TEST_F(Strings, StorageTooSmallOrTooLargeIsRefused) {
  EXPECT_FALSE(numeric::setUpStringStorage(4));
  EXPECT_FALSE(numeric::setUpStringStorage(65537));
  EXPECT_TRUE(numeric::setUpStringStorage(kFullStorage));
  EXPECT_EQ(numeric::stringStorageSize(), kFullStorage);
  EXPECT_EQ(numeric::freeStringBytes(), kFullStorage);
}

// The frame loop's string work, with a key of changing length every frame: each assignment
// releases the previous value and uses up its temporary, so neither limit is ever reached.
TEST_F(Strings, AFrameLoopOfHalfAMillionKeysNeverRunsOut) {
  StringVariable keyText;
  const StringValue empty = numeric::literalString("");
  const StringValue question = numeric::literalString("?");
  const std::vector<std::string> keys = {"", "a", std::string("\0\x3B", 2), "?", "", "b"};
  for (int frame = 0; frame < 500000; ++frame) {
    numeric::assignString(keyText, temporaryOf(keys[frame % keys.size()]));
    numeric::compareStrings(keyText.value(), empty);
    numeric::compareStrings(keyText.value(), question);
    ASSERT_EQ(numeric::temporaryCount(), 0) << "frame " << frame;
  }
  const std::size_t last = keys[(500000 - 1) % keys.size()].size();
  EXPECT_EQ(keyText.value().length, last);
  EXPECT_EQ(numeric::compactAndTakeFreeBlock().size(), kFullStorage - (last ? 4 + last : 0));
  EXPECT_EQ(host.output, "");  // no report
}

}  // namespace
