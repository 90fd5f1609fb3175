/*
 * Checks the path of a key from its written name to the text a program receives, one layer at a
 * time: names to codes, key scripts, the BIOS buffer, pollKey and readKeys, and at last whole runs
 * of the program. A code carries the scan code in its high byte and the character in its low byte,
 * and the upper layers are fed through the same buffer that the BIOS tests examine. The buffer and
 * the keyboard, display and string state are global, so the fixtures power the machine on before
 * each test. Calls that end the program run inside exitStatusOf, which gives the tests the exit
 * status to compare.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "display/display_state.h"
#include "fake_host.h"
#include "host/shared/key_script.h"
#include "keyboard/keyboard_input.h"
#include "keyboard/keyboard_state.h"
#include "numeric/string_value.h"
#include "platform/interrupts.h"
#include "platform/key_names.h"
#include "platform/keyboard_bios.h"
#include "platform/pc.h"
#include "program/startup.h"
#include "smear/smear_program.h"

namespace {

namespace bios = platform::keyboardBios;
using platform::keyCodeForName;
using testing_support::exitStatusOf;
using testing_support::FakeHost;

// Returns a value, so it can't use ASSERT, which needs a void function. An unknown name is
// recorded as a failure, and the test goes on with 0xFFFF in place of a code.
std::uint16_t code(const char* name) {
  const auto c = keyCodeForName(name);
  EXPECT_TRUE(c.has_value()) << name;
  return c.value_or(0xFFFF);
}

// Built byte by byte because many expected texts hold a NUL, at which a plain string literal would
// be cut short: bytes({0, 59}) is two characters long.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// ---- The key table ----

struct NamedCode {
  const char* name;
  // For "a" this is 0x1E61: scan code 1Eh, character 61h. A low byte of 0 goes with keys that have
  // no character, such as F1 at 0x3B00.
  std::uint16_t code;
};

// Where modifiers are combined, Alt outranks Ctrl and Ctrl outranks Shift: Alt-Ctrl-x gives
// Alt-X's 0x2D00, and Ctrl-Shift-m gives the control character 0Dh. Case matters only for a letter
// typed without Ctrl or Alt, so "a" and "A" differ while "cTRL-f1" is Ctrl-F1.
TEST(KeyNames, CodesOfAPcKeyboard) {
  // clang-format off
  const NamedCode table[] = {
      {"a", 0x1E61},          {"A", 0x1E41},          {"?", 0x353F},
      {"1", 0x0231},          {"!", 0x0221},          {"Shift-1", 0x0221},
      {"Shift-a", 0x1E41},    {"Shift-/", 0x353F},    {"Space", 0x3920},
      {"Comma", 0x332C},      {"Colon", 0x273A},      {"Enter", 0x1C0D},
      {"Esc", 0x011B},        {"Backspace", 0x0E08},  {"Tab", 0x0F09},
      {"Shift-Tab", 0x0F00},  {"Ctrl-Tab", 0x9400},   {"Alt-Tab", 0xA500},
      {"Ctrl-A", 0x1E01},     {"Ctrl-c", 0x2E03},     {"Ctrl-Z", 0x2C1A},
      {"Ctrl-Shift-m", 0x320D}, {"Ctrl-2", 0x0300},   {"Ctrl-@", 0x0300},
      {"Ctrl-6", 0x071E},     {"Ctrl--", 0x0C1F},     {"Ctrl-[", 0x1A1B},
      {"Ctrl-]", 0x1B1D},     {"Ctrl-\\", 0x2B1C},    {"Ctrl-Space", 0x3920},
      {"Ctrl-Enter", 0x1C0A}, {"Ctrl-Backspace", 0x0E7F}, {"Ctrl-Esc", 0x011B},
      {"Alt-A", 0x1E00},      {"Alt-X", 0x2D00},      {"Alt-q", 0x1000},
      {"Alt-M", 0x3200},      {"Alt-1", 0x7800},      {"Alt-0", 0x8100},
      {"Alt--", 0x8200},      {"Alt-=", 0x8300},      {"Alt-Enter", 0x1C00},
      {"Alt-Esc", 0x0100},    {"Alt-Backspace", 0x0E00}, {"Alt-;", 0x2700},
      {"Alt-Comma", 0x3300},  {"Alt-Space", 0x3920},  {"F1", 0x3B00},
      {"F10", 0x4400},        {"F11", 0x8500},        {"F12", 0x8600},
      {"Shift-F1", 0x5400},   {"Shift-F5", 0x5800},   {"Shift-F10", 0x5D00},
      {"Shift-F11", 0x8700},  {"Shift-F12", 0x8800},  {"Ctrl-F1", 0x5E00},
      {"Ctrl-F10", 0x6700},   {"Ctrl-F11", 0x8900},   {"Ctrl-F12", 0x8A00},
      {"Alt-F1", 0x6800},     {"Alt-F10", 0x7100},    {"Alt-F11", 0x8B00},
      {"Alt-F12", 0x8C00},    {"Home", 0x4700},       {"Up", 0x4800},
      {"PgUp", 0x4900},       {"Left", 0x4B00},       {"Keypad5", 0x4C00},
      {"Right", 0x4D00},      {"End", 0x4F00},        {"Down", 0x5000},
      {"PgDn", 0x5100},       {"Ins", 0x5200},        {"Del", 0x5300},
      {"Shift-Up", 0x4838},   {"Shift-Del", 0x532E},  {"Shift-Keypad5", 0x4C35},
      {"Ctrl-Up", 0x8D00},    {"Ctrl-Down", 0x9100},  {"Ctrl-Left", 0x7300},
      {"Ctrl-Right", 0x7400}, {"Ctrl-Home", 0x7700},  {"Ctrl-End", 0x7500},
      {"Ctrl-PgUp", 0x8400},  {"Ctrl-PgDn", 0x7600},  {"Ctrl-Keypad5", 0x8F00},
      {"Ctrl-Ins", 0x9200},   {"Ctrl-Del", 0x9300},   {"Grey-Up", 0x48E0},
      {"Grey-Home", 0x47E0},  {"Grey-Del", 0x53E0},   {"Shift-Grey-Up", 0x48E0},
      {"Ctrl-Grey-Up", 0x8DE0}, {"Ctrl-Grey-Left", 0x73E0}, {"Alt-Grey-Up", 0x9800},
      {"Alt-Grey-PgDn", 0xA100}, {"Grey-Enter", 0xE00D}, {"Alt-Grey-Enter", 0xA600},
      {"Ctrl-Break", 0x0000}, {"0x1C00", 0x1C00},     {"0XABCD", 0xABCD},
      {"0x00fd", 0x00FD},     {"esc", 0x011B},        {"cTRL-f1", 0x5E00},
      {"Alt-Ctrl-x", 0x2D00},
  };
  // clang-format on
  for (const NamedCode& entry : table) {
    const auto c = keyCodeForName(entry.name);
    // Must be fatal, since the next line dereferences the optional.
    ASSERT_TRUE(c.has_value()) << entry.name;
    EXPECT_EQ(*c, entry.code) << entry.name << std::hex << " gives " << *c;
  }
}

// Raw codes need exactly four hex digits, so 0x12 and 0x12345 are refused. A modifier with no key
// after it is refused too, though "Ctrl--" is the minus key with Ctrl. Break has a code only
// together with Ctrl.
TEST(KeyNames, NamesThatSendNothingOrMeanNothing) {
  for (const char* name :
       {"", "Foo", "Break", "Shift-", "Ctrl-", "Ctrl-1", "Ctrl-;", "Alt-Up", "Alt-Home",
        "Alt-Keypad5", "0x12", "0x12345", "0xZZZZ", "F13", "\xC3\xA9", "Grey-5", "Hyper-a",
        // A modifier is held or not: given twice, it is a slip.
        "Shift-Shift-A", "ctrl-Ctrl-x", "Alt-Ctrl-alt-F1", "Shift-Ctrl-Shift-Up"}) {
    EXPECT_FALSE(keyCodeForName(name).has_value()) << name;
  }
}

// What the program reports depends on the table agreeing with the scan codes it recognises.
TEST(KeyNames, AltLettersAndEveryFunctionKeyAreReportedExtendedKeys) {
  // Codes met so far, to show that no two of the 74 names (26 letters and 12 function keys in four
  // forms) share one.
  std::set<std::uint16_t> seen;
  std::vector<std::string> names;
  for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string("Alt-") + c);
  for (int f = 1; f <= 12; ++f) {
    for (const char* m : {"", "Shift-", "Ctrl-", "Alt-"}) {
      std::string name = m;
      name += 'F';
      name += std::to_string(f);
      names.push_back(name);
    }
  }
  for (const std::string& name : names) {
    const std::uint16_t c = code(name.c_str());
    // A low byte of 0 marks the key as extended, and the scan code in the high byte must then be
    // one the program recognises, or pollKey would drop the key.
    EXPECT_EQ(c & 0xFF, 0) << name;
    EXPECT_TRUE(keyboard::recognisedScanCode(static_cast<std::uint8_t>(c >> 8))) << name;
    // insert gives false in its second member when the code is already in the set.
    EXPECT_TRUE(seen.insert(c).second) << name << " repeats a code";
  }
}

// Entries are sorted by poll, and those with the same poll keep their written order: b, Ctrl-Break
// and Comma all stay in sequence at poll 5, while a moves to the front. The comma key has to be
// spelled out because a comma separates entries.
TEST(KeyScript, EntriesArriveByTheirPollInTheOrderWritten) {
  const auto parsed = host::parseKeyScript("5:b,2:a,5:Ctrl-Break,5:Comma,9:0x1C00");
  ASSERT_TRUE(std::holds_alternative<std::vector<host::ScriptedKey>>(parsed));
  const auto& keys = std::get<std::vector<host::ScriptedKey>>(parsed);
  const std::vector<std::pair<std::uint64_t, std::uint16_t>> expected = {
      {2, 0x1E61}, {5, 0x3062}, {5, 0x0000}, {5, 0x332C}, {9, 0x1C00}};
  ASSERT_EQ(keys.size(), expected.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].poll, expected[i].first);
    EXPECT_EQ(keys[i].code, expected[i].second);
  }
}

// The parser returns either the keys or a message, and one bad entry spoils the whole script.
// Polls count from 1, so 0 is refused, and a trailing comma leaves an empty entry, which is bad as
// well.
TEST(KeyScript, BadEntriesAreNamed) {
  for (const char* script : {"", "x", "0:a", "5:", "5:a,", "a:b", "-1:a", "5:Foo", "5:Ctrl-1"}) {
    const auto parsed = host::parseKeyScript(script);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << script;
    EXPECT_NE(std::get<std::string>(parsed).find("bad key script entry"), std::string::npos);
  }
}

// The message quotes the bad entry once, and says what is wrong with its key.
TEST(KeyScript, ABadKeyIsNamedOnceWithWhatIsWrongWithIt) {
  const struct {
    const char* script;
    const char* key;
    const char* says;
  } cases[] = {
      {"5:Foo", "Foo", "bad key script entry '5:Foo': unknown key."},
      {"5:Alt-Up", "Alt-Up",
       "bad key script entry '5:Alt-Up': the key sends no key code on a PC keyboard."},
      {"5:Shift-Shift-A", "Shift-Shift-A",
       "bad key script entry '5:Shift-Shift-A': Shift- is given twice."},
      {"1:Esc,7:ctrl-Alt-Ctrl-x", "ctrl-Alt-Ctrl-x",
       "bad key script entry '7:ctrl-Alt-Ctrl-x': Ctrl- is given twice."},
  };
  for (const auto& c : cases) {
    const auto parsed = host::parseKeyScript(c.script);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.script;
    const std::string& message = std::get<std::string>(parsed);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(message.rfind(c.says, 0), 0u) << message;
    // The first and the last place of the key are the same only if it occurs once.
    EXPECT_EQ(message.find(c.key), message.rfind(c.key)) << message;
  }
}

// deliverDue(2) types both keys of poll 2, and deliverNext then types c although poll 4 has not
// come. Without that a program waiting for a key would never reach the later poll.
TEST(KeyScript, KeysAreTypedBeforeTheirPollOrAtOnceWhenTheProgramWaits) {
  FakeHost host;
  testing_support::powerOn(host);
  host::KeyScript script(
      std::get<std::vector<host::ScriptedKey>>(host::parseKeyScript("2:a,2:b,4:c")));
  script.deliverDue(1);
  EXPECT_EQ(bios::waitingCount(), 0);
  script.deliverDue(2);
  EXPECT_EQ(bios::waitingCount(), 2);
  EXPECT_TRUE(script.deliverNext());  // c comes early when it is waited for
  EXPECT_TRUE(script.exhausted());
  EXPECT_FALSE(script.deliverNext());
  for (std::uint16_t expected : {0x1E61, 0x3062, 0x2E63}) EXPECT_EQ(bios::readKey(true), expected);
}

// ---- The keyboard BIOS ----

class KeyboardBios : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::powerOn(host); }
  FakeHost host;
};

// The buffer holds 15 keys. The next one is refused with false, and those already waiting are left
// as they were.
TEST_F(KeyboardBios, KeysWaitInTheOrderTypedAndTheSixteenthIsLost) {
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(bios::typeKey(static_cast<std::uint16_t>(0x1E00 + i)));
  EXPECT_FALSE(bios::typeKey(0x2D78));
  EXPECT_EQ(bios::waitingCount(), 15);
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(bios::keyWaiting(true));
    EXPECT_EQ(bios::readKey(true), 0x1E00 + i);
  }
  EXPECT_FALSE(bios::keyWaiting(true));
}

TEST_F(KeyboardBios, TheBufferGoesRoundAndKeepsTheOrder) {
  // The codes typed are simply 1, 2, 3 and so on, so any key lost, repeated or out of order shows
  // at once.
  std::uint16_t typed = 0, expected = 0;
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(bios::typeKey(++typed));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(bios::readKey(true), ++expected);
    // Each round leaves one more key than before. The eleventh starts with 10, rises to 14 and
    // ends with 11, which empties the buffer here, so the 15 places are never exceeded and typeKey
    // never has to refuse.
    if (bios::waitingCount() > 10) {
      while (bios::keyWaiting(true)) ASSERT_EQ(bios::readKey(true), ++expected);
    }
  }
  while (bios::keyWaiting(true)) ASSERT_EQ(bios::readKey(true), ++expected);
  EXPECT_EQ(expected, typed);
}

TEST_F(KeyboardBios, FlushEmptiesTheBuffer) {
  bios::typeKey(0x1E61);
  bios::typeKey(0x3062);
  bios::flush();
  EXPECT_FALSE(bios::keyWaiting(true));
  EXPECT_TRUE(bios::typeKey(0x2E63));
  EXPECT_EQ(bios::readKey(true), 0x2E63);
}

// One typed code and what comes back when it is read with readKey(false), the plain function, and
// readKey(true), the extended one.
struct BiosRead {
  std::uint16_t typed;
  std::optional<std::uint16_t> plain;  // nullopt: the plain functions skip it
  std::uint16_t extended;
};

// The plain read turns a low byte of E0h into 0 when there is a scan code, so 0x48E0 becomes
// 0x4800, but leaves 0x00E0 alone as a character. The extended read gives codes back unchanged,
// except that the F0h mark is cleared: 0x1CF0 becomes 0x1C00.
TEST_F(KeyboardBios, WhatThePlainAndTheExtendedReadGive) {
  const BiosRead table[] = {
      {0x1E61, 0x1E61, 0x1E61},        // a
      {0x3B00, 0x3B00, 0x3B00},        // F1
      {0x2D00, 0x2D00, 0x2D00},        // Alt-X
      {0x0000, 0x0000, 0x0000},        // Ctrl-Break
      {0x8400, 0x8400, 0x8400},        // Ctrl-PgUp, the highest plain scan code
      {0x48E0, 0x4800, 0x48E0},        // Grey-Up reads as Up
      {0x73E0, 0x7300, 0x73E0},        // Ctrl-Grey-Left
      {0xE00D, 0x1C0D, 0xE00D},        // Grey-Enter
      {0xE02F, 0x352F, 0xE02F},        // the grey keypad's /
      {0x00E0, 0x00E0, 0x00E0},        // the character E0h typed with Alt and the keypad
      {0x00F0, 0x00F0, 0x00F0},        // the character F0h likewise
      {0x1CF0, std::nullopt, 0x1C00},  // a key marked as the enhanced keyboard's own
      {0x8500, std::nullopt, 0x8500},  // F11
      {0x8C00, std::nullopt, 0x8C00},  // Alt-F12
      {0x8D00, std::nullopt, 0x8D00},  // Ctrl-Up
      {0x8DE0, std::nullopt, 0x8DE0},  // Ctrl-Grey-Up
      {0x9800, std::nullopt, 0x9800},  // Alt-Grey-Up
      {0x1C00, std::nullopt, 0x1C00},  // Alt-Enter
      {0x0100, std::nullopt, 0x0100},  // Alt-Esc
      {0x0E00, std::nullopt, 0x0E00},  // Alt-Backspace
      {0x2700, std::nullopt, 0x2700},  // Alt-;
      {0x4C00, std::nullopt, 0x4C00},  // Keypad5
      {0x4E00, std::nullopt, 0x4E00},  // Alt with the keypad's +
  };
  for (const BiosRead& entry : table) {
    SCOPED_TRACE(::testing::Message() << std::hex << entry.typed);
    bios::flush();
    bios::typeKey(entry.typed);
    // The a behind the key under test is a marker: when the plain functions skip that key, there
    // is still something for them to find.
    bios::typeKey(0x1E61);
    EXPECT_EQ(bios::readKey(true), entry.extended);
    bios::flush();
    bios::typeKey(entry.typed);
    bios::typeKey(0x1E61);
    // Asks whether a result is expected, not whether it is nonzero: Ctrl-Break's plain result is
    // 0x0000 and still counts.
    if (entry.plain) {
      EXPECT_EQ(bios::readKey(false), *entry.plain);
    } else {
      // The test for a waiting key already takes the skipped key out.
      EXPECT_TRUE(bios::keyWaiting(false));
      EXPECT_EQ(bios::waitingCount(), 1);
      EXPECT_EQ(bios::readKey(false), 0x1E61);
    }
  }
}

// ---- Keyboard input ----

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  // Puts machine, host and string storage back to a fresh state, and may be called again within a
  // test. The host is replaced, so its input, queued keys and counters have to be set after this
  // call, not before.
  void start(bool enhanced = true, bool stdinIsConsole = true) {
    host = FakeHost{};
    config.handle0 = stdinIsConsole ? platform::HandleKind::Console : platform::HandleKind::Stream;
    config.handle1 = platform::HandleKind::Stream;  // reports to host.output, no key prompt
    config.enhancedKeyboard = enhanced;
    testing_support::powerOn(host, config);
    // These flags are set by hand because the fixture calls the keyboard functions directly,
    // without the program's own start-up. They have to agree with the configuration above.
    keyboard::state.stdinIsConsole = stdinIsConsole;
    display::state.stdoutIsConsole = false;
    keyboard::state.enhancedKeyboard = enhanced;
    ASSERT_TRUE(numeric::setUpStringStorage(21058));
  }
  // pollKey's text, handed to a variable as the program does.
  std::string poll() { return take(keyboard::pollKey()); }
  // The default channel, 0x7FFF, is one of those that mean the keyboard.
  std::string read(std::int16_t count, std::uint16_t channel = 0x7FFF) {
    return take(keyboard::readKeys(count, channel));
  }
  // The bytes are copied out before the value is assigned, because assigning it uses up the
  // temporary. The count of 0 afterwards shows that neither pollKey nor readKeys leaves another
  // one behind.
  std::string take(const numeric::StringValue& value) {
    const auto b = numeric::stringBytes(value);
    std::string text(b.begin(), b.end());
    numeric::assignString(keyText, value);
    EXPECT_EQ(numeric::temporaryCount(), 0);
    return text;
  }
  // Ignores typeKey's result, so a list that overfills the 15 places would lose its last keys
  // without a failure here.
  void type(std::initializer_list<std::uint16_t> codes) {
    for (std::uint16_t c : codes) bios::typeKey(c);
  }

  FakeHost host;
  platform::MachineConfig config;
  numeric::StringVariable keyText;
};

TEST_F(Keyboard, NoKeyWaitingGivesTheEmptyString) {
  EXPECT_EQ(poll(), "");
  // The host gets its turn even when the poll finds nothing.
  EXPECT_EQ(host.polls, 1u);
}

struct KeyText {
  const char* key;
  // A dropped key gives no text of its own; the poll goes on, finds the buffer empty and returns
  // the empty string.
  std::string text;  // empty: dropped
};

// A key with a character gives that one byte, and a recognised extended key gives a NUL and its
// scan code. Grey-Up is 0x48E0: the E0h makes it extended, and 48h is 72, so the text is the same
// as for Up.
TEST_F(Keyboard, WhatEachClassOfKeyGives) {
  const KeyText table[] = {
      {"a", "a"},
      {"Enter", "\r"},
      {"Esc", "\x1B"},
      {"Backspace", "\b"},
      {"Ctrl-C", "\x03"},
      {"Space", " "},
      {"0x0080", "\x80"},  // the character 128, typed with Alt and the keypad
      {"0x00FD", "\xFD"},  // the character 253 likewise: reported, not dropped
      {"F1", bytes({0, 59})},
      {"F10", bytes({0, 0x44})},
      {"F12", bytes({0, 134})},
      {"Up", bytes({0, 72})},
      {"Grey-Up", bytes({0, 72})},
      {"Grey-Del", bytes({0, 0x53})},
      {"Alt-X", bytes({0, 45})},
      {"Alt-Q", bytes({0, 0x10})},
      {"Alt-=", bytes({0, 0x83})},
      {"Shift-Tab", bytes({0, 0x0F})},
      {"Ctrl-2", bytes({0, 3})},
      {"Ctrl-PgUp", bytes({0, 0x84})},
      {"Alt-F12", bytes({0, 0x8C})},
      {"0x1CF0", ""},  // F0h marks an extended key: its scan code is not recognised
      {"Alt-Enter", ""},
      {"Ctrl-Up", ""},
      {"Ctrl-Grey-Down", ""},
      {"Ctrl-Tab", ""},
      {"Alt-Esc", ""},
      {"Alt-Backspace", ""},
      {"Alt-;", ""},
      {"Keypad5", ""},
      {"Alt-Grey-Up", ""},
      {"0x00E0", ""},  // E0h counts as an extended key with scan code 0
      {"Ctrl-Break", ""},
  };
  for (const KeyText& entry : table) {
    SCOPED_TRACE(entry.key);
    type({code(entry.key)});
    EXPECT_EQ(poll(), entry.text);
    EXPECT_EQ(bios::waitingCount(), 0);  // taken out either way
  }
}

// One poll passes over all four dropped keys and still returns x. With nothing but dropped keys it
// returns the empty string and does not wait.
TEST_F(Keyboard, DroppedKeysLetThePollGoOnToTheNextKey) {
  type({code("Alt-Enter"), code("Ctrl-Up"), code("Ctrl-Break"), code("Keypad5"), code("x")});
  EXPECT_EQ(poll(), "x");
  type({code("Alt-Enter"), code("Ctrl-Break")});
  EXPECT_EQ(poll(), "");
}

// Each poll takes one key, and F1's two bytes come together in one string.
TEST_F(Keyboard, KeysTypedBeforeAPollComeOutInTheOrderTyped) {
  type({code("a"), code("F1"), code("Esc")});
  EXPECT_EQ(poll(), "a");
  EXPECT_EQ(poll(), bytes({0, 59}));
  EXPECT_EQ(poll(), "\x1B");
  EXPECT_EQ(poll(), "");
}

// Pairs of poll number and code. The a arrives during poll 1 and is returned by that same poll, so
// the host's turn comes before the buffer is looked at.
TEST_F(Keyboard, ThePollLetsTheHostDeliverItsKeysFirst) {
  host.pollKeys = {{1, code("a")}, {3, code("b")}};
  EXPECT_EQ(poll(), "a");
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(poll(), "b");
}

TEST_F(Keyboard, ATerminationRequestIsActedOnAfterTheHostsTurnBeforeAnyKeyIsTaken) {
  // Has to come before the signal is raised, or SIGTERM's default action would end the test
  // process itself.
  platform::interrupts::installTerminationRequests();
  host.pollKeys = {{1, code("a")}};
  host.onPoll = [] { std::raise(SIGTERM); };
  EXPECT_EQ(exitStatusOf([this] { poll(); }), 128 + SIGTERM);
  // The a was delivered in the host's turn but is still in the buffer, so the request was acted on
  // before the key was read.
  EXPECT_EQ(bios::waitingCount(), 1);
  // The request stays noted after the handlers are put back: clear it for the tests after.
  platform::interrupts::installTerminationRequests();
  platform::interrupts::restoreTerminationRequests();
}

// With the plain functions F12 and Alt-Enter are skipped inside the BIOS, and Grey-Up arrives as
// 0x4800, hence the 0 and 72.
TEST_F(Keyboard, ABasicKeyboardsPlainFunctionsHideTheEnhancedKeys) {
  start(/*enhanced=*/false);
  type({code("F12"), code("Alt-Enter"), code("Grey-Up")});
  EXPECT_EQ(poll(), bytes({0, 72}));
  type({code("F11")});
  EXPECT_EQ(poll(), "");
  type({0x00E0});  // without the enhanced keyboard E0h is an ordinary character
  EXPECT_EQ(poll(), "\xE0");
}

// readKeys stores one byte for each key it accepts, the low byte of the code. F1 therefore leaves
// just a 0, and Ctrl-Break, which pollKey drops, is stored as 0 too.
TEST_F(Keyboard, ReadKeysKeepsNoScanCodeAndStoresZeroForCtrlBreak) {
  type({code("F1")});
  EXPECT_EQ(read(1), bytes({0}));
  EXPECT_EQ(poll(), "");  // 59 is not left over
  host.waitKeys = {code("Ctrl-Break")};
  EXPECT_EQ(read(1), bytes({0}));
}

TEST_F(Keyboard, ReadKeysWaitsThroughDroppedKeys) {
  host.waitKeys = {code("Alt-Enter"), code("Ctrl-Up"), code("Keypad5"), code("x")};
  EXPECT_EQ(read(1), "x");
  EXPECT_TRUE(host.waitKeys.empty());
}

// The count is of bytes stored, not keys pressed: five keys give four bytes, since Alt-Enter is
// dropped. The first three come from the buffer, the last two from waiting.
TEST_F(Keyboard, ReadKeysTakesWaitingKeysFirstAndThenWaits) {
  type({code("a"), code("Alt-Enter"), code("F1")});
  host.waitKeys = {code("Ctrl-Break"), code("b")};
  EXPECT_EQ(read(4), bytes({'a', 0, 0, 'b'}));
}

// A count of 0 returns at once and leaves the waiting key in place.
TEST_F(Keyboard, ReadKeysOfNothingReadsNothing) {
  type({code("a")});
  EXPECT_EQ(read(0), "");
  EXPECT_EQ(bios::waitingCount(), 1);
}

// The channels accepted here have a low byte of 0 or FFh, whatever the high byte: 0x12FF reads the
// keyboard as 0x00FF does. Channel 1 ends the program with error 5.
TEST_F(Keyboard, ReadKeysFromTheKeyboardChannels) {
  for (std::uint16_t channel : {0x0000, 0x00FF, 0x7FFF, 0xFFFF, 0x12FF}) {
    type({code("k")});
    EXPECT_EQ(read(1, channel), "k") << channel;
  }
  EXPECT_EQ(exitStatusOf([this] { read(1, 1); }), 5);
}

TEST_F(Keyboard, ReadKeysWithANegativeCountIsAnIllegalFunctionCall) {
  EXPECT_EQ(exitStatusOf([this] { read(-1); }), 5);
  EXPECT_NE(host.output.find("Illegal function call"), std::string::npos);
}

// 30,000 bytes can't fit in the 21,058 of string storage, which gives error 14. With 20
// temporaries in use there is no place for another, which gives error 16 in readKeys and pollKey
// alike. Each case needs a fresh start because the one before ended the program midway.
TEST_F(Keyboard, ReadKeysNeedsRoomAndATemporary) {
  EXPECT_EQ(exitStatusOf([this] { read(30000); }), 14);
  start();
  for (int i = 0; i < 20; ++i) numeric::makeTemporary(0);
  EXPECT_EQ(exitStatusOf([this] { read(1); }), 16);
  start();
  for (int i = 0; i < 20; ++i) numeric::makeTemporary(0);
  EXPECT_EQ(exitStatusOf([] { keyboard::pollKey(); }), 16);
}

// The host has no keys left to give, so the wait can't be satisfied; the program ends with status
// 0 and prints nothing.
TEST_F(Keyboard, WhenNoKeyWillEverComeReadKeysEndsTheProgramNormally) {
  EXPECT_EQ(exitStatusOf([this] { read(1); }), 0);
  EXPECT_EQ(host.endings, 1);
  EXPECT_EQ(host.output, "");
}

// Bytes from a stream are not keys: 0 and E0h do not join into an extended key, and CR and LF stay
// separate. Eight bytes take eight polls, and the F1 in the buffer is never touched.
TEST_F(Keyboard, RedirectedInputGivesEveryByteAsItIs) {
  start(true, /*stdinIsConsole=*/false);
  host.input = {0, 0xE0, 0x1B, 0xFF, 0x0D, 0x0A, 0xFD, '?'};
  type({code("F1")});  // the keyboard is not read
  for (int b : {0, 0xE0, 0x1B, 0xFF, 0x0D, 0x0A, 0xFD, int{'?'}}) EXPECT_EQ(poll(), bytes({b}));
  EXPECT_EQ(bios::waitingCount(), 1);
  EXPECT_EQ(host.polls, 8u);
}

TEST_F(Keyboard, RedirectedInputForReadKeys) {
  start(true, false);
  host.input = {0, 200, '\n', 'z'};
  EXPECT_EQ(read(3), bytes({0, 200, '\n'}));
  EXPECT_EQ(read(0), "");
  EXPECT_EQ(host.input.size(), 1u);
  EXPECT_EQ(read(1), "z");
}

TEST_F(Keyboard, TheEndOfRedirectedInputEndsTheProgramNormally) {
  start(true, false);
  EXPECT_EQ(exitStatusOf([this] { poll(); }), 0);
  EXPECT_EQ(host.endings, 1);
  start(true, false);
  // One byte for a count of two: the program ends when the input runs out, and no partial text is
  // returned.
  host.input = {'a'};
  EXPECT_EQ(exitStatusOf([this] { read(2); }), 0);
  EXPECT_EQ(host.endings, 1);
  EXPECT_EQ(host.output, "");
}

// ---- The program's keys ----

class ProgramKeys : public ::testing::Test {
 protected:
  int run() {
    // Pollkeys are matched by poll number and one host serves several runs, so the count has to
    // begin again each time.
    host.polls = 0;
    testing_support::powerOn(host, config);
    for (std::uint16_t c : typedBeforeStart) bios::typeKey(c);
    return exitStatusOf([] { program::startProgram(); });
  }
  // Reads what the program left in its own state, so it is meaningful only after run().
  std::string answer() {
    const auto b = numeric::stringBytes(smear::state.answerText.value());
    return std::string(b.begin(), b.end());
  }
  FakeHost host;
  platform::MachineConfig config;
  std::vector<std::uint16_t> typedBeforeStart;
};

// The first frame comes before the first poll, so one is the least a run can show. That poll drops
// Alt-Enter and takes the next key, which ends the loop; the b is not needed.
TEST_F(ProgramKeys, KeysTypedBeforeStartUpEndTheLoopAfterOneFrame) {
  for (const char* key : {"a", "F1", "Ctrl-C", "Grey-Up"}) {
    typedBeforeStart = {code("Alt-Enter"), code(key), code("b")};
    EXPECT_EQ(run(), 0) << key;
    EXPECT_EQ(smear::state.frames, 1u) << key;
  }
}

// Each frame has one poll. The four keys at polls 2 to 5 are dropped, and Esc at poll 6 ends the
// loop with six frames.
TEST_F(ProgramKeys, KeysThatAreNotReportedDoNotEndTheLoop) {
  host.pollKeys = {{2, code("Alt-Enter")},
                   {3, code("Ctrl-Up")},
                   {4, code("Ctrl-Break")},
                   {5, code("Keypad5")},
                   {6, code("Esc")}};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(smear::state.frames, 6u);
}

// A "?" ends the loop at frame 3, and the program then waits for one more key and stores it. That
// read goes through readKeys, so F1 leaves a single 0 byte and Alt-Enter is passed over.
TEST_F(ProgramKeys, TheKeyAfterTheCreditLine) {
  struct Case {
    const char* key;
    std::string stored;
  };
  for (const Case& c : {Case{"x", "x"}, Case{"F1", bytes({0})}, Case{"Ctrl-Break", bytes({0})}}) {
    host.pollKeys = {{3, code("?")}};
    // Filled again on each pass, because the run before has used the keys up.
    host.waitKeys = {code("Alt-Enter"), code(c.key)};
    EXPECT_EQ(run(), 0) << c.key;
    EXPECT_EQ(smear::state.frames, 3u);
    EXPECT_TRUE(host.waitKeys.empty());
    EXPECT_EQ(answer(), c.stored) << c.key;
  }
}

TEST_F(ProgramKeys, RedirectedInputEndsTheLoopWithItsFirstByte) {
  config.handle0 = platform::HandleKind::Stream;
  config.handle1 = platform::HandleKind::Stream;
  host.input = {0, 'x'};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(smear::state.frames, 1u);
  EXPECT_EQ(host.output, "");  // a NUL byte is no "?"
  // The "?" ends the loop and brings the credit line, x becomes the answer, and y stays unread.
  host.input = {'?', 'x', 'y'};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.output, "Sia programa parase Kantrupas\r\n");
  EXPECT_EQ(answer(), "x");
  EXPECT_EQ(host.input.size(), 1u);
  // With no input at all, the first poll meets the end of the stream and the program ends normally
  // after one frame.
  host.input = {};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(smear::state.frames, 1u);
}

// Hundreds of thousands of frames of the real program, with keys it drops typed all along:
// no poll ever finds a temporary left over, and the loop ends at the first reported key.
TEST_F(ProgramKeys, ALongRunNeverRunsOutOfStringsOrTemporaries) {
  const std::uint16_t dropped[] = {code("Alt-Enter"), code("Ctrl-Up"), code("Ctrl-Break"),
                                   code("Keypad5"), code("Alt-Esc")};
  constexpr std::uint64_t kFrames = 250000;
  int leftOver = 0;
  host.onPoll = [&] {
    // Counted rather than checked on the spot, so a leak gives one failure at the end and not one
    // for each of 250,000 polls.
    if (numeric::temporaryCount() != 0) ++leftOver;
    // Since 3 and 5 share no factor, every dropped key gets its turn: polls 3, 6, 9, 12 and 15
    // pick entries 3, 1, 4, 2 and 0.
    if (host.polls % 3 == 0) bios::typeKey(dropped[host.polls % 5]);
    if (host.polls == kFrames) bios::typeKey(code("F1"));
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(smear::state.frames, kFrames);
  EXPECT_EQ(leftOver, 0);
  EXPECT_EQ(numeric::temporaryCount(), 0);
  // F1's text is the bytes 0 and 59; with the 4 counted beside them, 21,052 bytes must be free. A
  // smaller number would mean that strings from earlier frames were still held.
  EXPECT_EQ(numeric::freeStringBytes(), 21058u - (4 + 2));  // only keyText's two bytes held
}

}  // namespace
