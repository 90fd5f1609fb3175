// What the terminal host makes of the bytes a terminal sends: keys of a PC keyboard, the
// window's own keys, and the answers to its queries, which never reach the program as keys.
#include "host/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/terminal_queries.h"
#include "platform/key_names.h"

namespace {

using host::TerminalClock;
using host::TerminalDecoder;
using host::TerminalEvent;
using Kind = TerminalEvent::Kind;

TerminalEvent key(const char* name) {
  return TerminalEvent::key(*platform::keyCodeForName(name));
}
TerminalEvent event(Kind kind) {
  return TerminalEvent{kind, 0, {}, false, {}};
}

// Everything the bytes mean, the pause after them long enough to decide an Esc.
std::vector<TerminalEvent> decode(const std::string& bytes) {
  TerminalDecoder decoder;
  const TerminalClock::time_point now{};
  decoder.feed(bytes, now);
  decoder.expire(now + host::kEscapeWait);
  return decoder.take();
}

TEST(TerminalInput, BytesAreTheKeysThatSendThem) {
  const struct {
    const char* bytes;
    std::vector<TerminalEvent> events;
  } cases[] = {
      {"a", {key("a")}},
      {"A?", {key("A"), key("?")}},
      {" ", {key("Space")}},
      {"\r", {key("Enter")}},
      {"\x7f", {key("Backspace")}},
      {"\x08", {key("Backspace")}},
      {"\t", {key("Tab")}},
      {"\x1b", {key("Esc")}},
      {"\x1b\x1b", {key("Esc"), key("Esc")}},
      // Ctrl with letters and the few other keys that have a control byte.
      {"\x03", {key("Ctrl-C")}},
      {"\x1a", {key("Ctrl-Z")}},
      {"\x0a", {key("Ctrl-J")}},
      {"\x00", {key("Ctrl-2")}},
      {"\x1c", {key("Ctrl-\\")}},
      {"\x1f", {key("Ctrl--")}},
      // Alt: Esc before the key.
      {"\x1bx", {key("Alt-X")}},
      {"\x1b\r", {key("Alt-Enter")}},
      {"\x1b[", {key("Alt-[")}},
      // The cursor keys in both of their forms, and with modifiers.
      {"\x1b[A", {key("Grey-Up")}},
      {"\x1bOB", {key("Grey-Down")}},
      {"\x1b[1;5C", {key("Ctrl-Grey-Right")}},
      {"\x1b[1;3D", {key("Alt-Grey-Left")}},
      {"\x1b[H\x1b[F", {key("Grey-Home"), key("Grey-End")}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {key("Grey-Ins"), key("Grey-Del"), key("Grey-PgUp"), key("Grey-PgDn")}},
      {"\x1b[E", {key("Keypad5")}},
      {"\x1b[Z", {key("Shift-Tab")}},
      // Function keys: xterm's, with a modifier, the Linux console's, the higher ones.
      {"\x1bOP\x1bOS", {key("F1"), key("F4")}},
      {"\x1b[1;2P", {key("Shift-F1")}},
      {"\x1b[[A\x1b[[E", {key("F1"), key("F5")}},
      {"\x1b[15~\x1b[17~\x1b[21~\x1b[24~", {key("F5"), key("F6"), key("F10"), key("F12")}},
      {"\x1b[15;5~", {key("Ctrl-F5")}},
      // Forms for keys with modifiers that have none of their own.
      {"\x1b[27;5;105~", {key("Ctrl-I")}},
      {"\x1b[99;5u", {key("Ctrl-C")}},
      {"\x1b[27u", {key("Esc")}},
      // The PC's characters beyond ASCII, as UTF-8; others have no key.
      {"\xc3\xa9", {TerminalEvent::key(0x0082)}},
      {"\xe2\x82\xac", {}},
      // The window's keys.
      {"\x1b[1;5A", {event(Kind::Faster)}},
      {"\x1b[1;5B", {event(Kind::Slower)}},
      {"\x1b[P", {event(Kind::Pause)}},
      {"\x1b[57362u", {event(Kind::Pause)}},
      // Ctrl-Break, where the terminal tells it from Pause.
      {"\x1b[57362;5u", {TerminalEvent::key(0x0000)}},
      // Mouse reports, focus, a sequence cut short: no key at all.
      {"\x1b[<0;10;5M", {}},
      {"\x1b[I", {}},
      {"\x1b[1;", {}},
  };
  for (const auto& c : cases) {
    const std::string bytes(c.bytes,
                            std::char_traits<char>::length(c.bytes) + (c.bytes[0] == 0 ? 1 : 0));
    EXPECT_EQ(decode(bytes), c.events) << testing::PrintToString(bytes);
  }
}

TEST(TerminalInput, AnswersToTheQueriesAreNoKeys) {
  const struct {
    const char* bytes;
    TerminalEvent answer;
  } cases[] = {
      {"\x1b[?62;4;22c", TerminalEvent{Kind::DeviceAttributes, 0, {62, 4, 22}, false, {}}},
      {"\x1b_Gi=31;OK\x1b\\", TerminalEvent{Kind::KittyGraphics, 0, {}, true, {}}},
      {"\x1b_Gi=31;EINVAL:bad\x1b\\", TerminalEvent{Kind::KittyGraphics, 0, {}, false, {}}},
      {"\x1b[4;600;800t", TerminalEvent{Kind::WindowPixels, 0, {600, 800}, false, {}}},
      {"\x1b[6;20;10t", TerminalEvent{Kind::CellPixels, 0, {20, 10}, false, {}}},
  };
  for (const auto& c : cases) {
    // Keys typed around the answer stay keys.
    EXPECT_EQ(decode(std::string("a") + c.bytes + "b"),
              (std::vector<TerminalEvent>{key("a"), c.answer, key("b")}))
        << testing::PrintToString(std::string(c.bytes));
  }
  // Strings no one asked for go whole.
  EXPECT_EQ(decode("\x1bP1$r0m\x1b\\x"), (std::vector<TerminalEvent>{key("x")}));
}

TEST(TerminalInput, AnEscWaitsForWhatMayFollowIt) {
  TerminalDecoder decoder;
  const TerminalClock::time_point start{};
  decoder.feed("\x1b", start);
  EXPECT_TRUE(decoder.take().empty());
  ASSERT_TRUE(decoder.deadline());
  EXPECT_EQ(*decoder.deadline(), start + host::kEscapeWait);
  // The rest of a cursor key's sequence, arriving in time in a read of its own.
  decoder.feed("[", start + host::kEscapeWait / 2);
  decoder.expire(start + host::kEscapeWait / 2);
  EXPECT_TRUE(decoder.take().empty());
  decoder.feed("A", start + host::kEscapeWait);
  EXPECT_EQ(decoder.take(), (std::vector<TerminalEvent>{key("Grey-Up")}));
  EXPECT_FALSE(decoder.deadline());

  // Nothing more in time: the Esc key.
  decoder.feed("\x1b", start);
  decoder.expire(start + host::kEscapeWait - std::chrono::milliseconds(1));
  EXPECT_TRUE(decoder.take().empty());
  decoder.expire(start + host::kEscapeWait);
  EXPECT_EQ(decoder.take(), (std::vector<TerminalEvent>{key("Esc")}));

  // A character's UTF-8 bytes may come apart too.
  decoder.feed("\xc3", start);
  EXPECT_TRUE(decoder.take().empty());
  decoder.feed("\xa9", start);
  EXPECT_EQ(decoder.take(), (std::vector<TerminalEvent>{TerminalEvent::key(0x0082)}));
}

TEST(TerminalQueries, TheAnswersChooseTheProtocol) {
  using host::PictureProtocol;
  using host::TerminalAnswers;
  using host::TerminalMode;
  const auto answered = [](std::initializer_list<const char*> answers) {
    TerminalAnswers a;
    for (const char* bytes : answers) {
      for (const TerminalEvent& e : decode(bytes)) a.note(e);
    }
    return a;
  };
  const TerminalAnswers sixel = answered({"\x1b[?62;4;22c"});
  const TerminalAnswers kittyAndSixel = answered({"\x1b_Gi=31;OK\x1b\\", "\x1b[?62;4c"});
  const TerminalAnswers kitty = answered({"\x1b_Gi=31;OK\x1b\\", "\x1b[?62c"});
  const TerminalAnswers plain = answered({"\x1b[?1;2c"});
  const TerminalAnswers none;
  // The class number 4 is no feature: only the features after it count.
  const TerminalAnswers classFour = answered({"\x1b[?4;6c"});
  const struct {
    TerminalMode mode;
    const TerminalAnswers& answers;
    bool iterm2;
    PictureProtocol chosen;
  } cases[] = {
      {TerminalMode::Auto, sixel, false, PictureProtocol::Sixel},
      {TerminalMode::Auto, kittyAndSixel, false, PictureProtocol::Sixel},
      {TerminalMode::Auto, kitty, false, PictureProtocol::Kitty},
      {TerminalMode::Auto, plain, false, PictureProtocol::Symbols},
      {TerminalMode::Auto, none, false, PictureProtocol::Symbols},
      {TerminalMode::Auto, classFour, false, PictureProtocol::Symbols},
      {TerminalMode::Auto, none, true, PictureProtocol::ITerm2},
      {TerminalMode::Symbols, kittyAndSixel, false, PictureProtocol::Symbols},
      {TerminalMode::Sixel, none, false, PictureProtocol::Sixel},
      {TerminalMode::Kitty, none, false, PictureProtocol::Kitty},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::chooseProtocol(c.mode, c.answers, c.iterm2), c.chosen)
        << static_cast<int>(c.mode);
  }
  // The pixels a terminal tells complete a size that lacks them.
  const TerminalAnswers cells = answered({"\x1b[6;20;10t"});
  EXPECT_EQ(cells.completed({80, 24, 0, 0}), (host::TerminalSize{80, 24, 800, 480}));
  EXPECT_EQ(cells.completed({80, 24, 640, 384}), (host::TerminalSize{80, 24, 640, 384}));
}

TEST(TerminalQueries, AnswersBeyondAnyTerminalAreIgnored) {
  using host::TerminalAnswers;
  const auto answered = [](const char* bytes) {
    TerminalAnswers a;
    for (const TerminalEvent& e : decode(bytes)) a.note(e);
    return a;
  };
  const struct {
    const char* answer;
    host::TerminalSize completed;
  } cases[] = {
      {"\x1b[4;2147483647;2147483647t", {100, 40, 0, 0}},
      {"\x1b[6;30000;30000t", {100, 40, 0, 0}},
      {"\x1b[6;-5;-7t", {100, 40, 0, 0}},
      {"\x1b[4;99999999999;99999999999t", {100, 40, 0, 0}},
      {"\x1b[4;800;1000t", {100, 40, 1000, 800}},
      {"\x1b[6;20;10t", {100, 40, 1000, 800}},
      {"\x1b[6;512;512t", {100, 40, 51200, 20480}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answered(c.answer).completed({100, 40, 0, 0}), c.completed) << c.answer + 1;
  }
}

TEST(TerminalQueries, InsideAMultiplexerTheKittyQueryIsNotSent) {
  using host::Multiplexer;
  using host::multiplexerOf;
  EXPECT_EQ(multiplexerOf("/tmp/tmux-0/default,1,0", nullptr, "screen"), Multiplexer::Tmux);
  EXPECT_EQ(multiplexerOf(nullptr, nullptr, "tmux-256color"), Multiplexer::Tmux);
  EXPECT_EQ(multiplexerOf(nullptr, "1234.pts-0.host", "xterm"), Multiplexer::Screen);
  EXPECT_EQ(multiplexerOf(nullptr, nullptr, "screen.xterm-256color"), Multiplexer::Screen);
  EXPECT_EQ(multiplexerOf("", "", "xterm-256color"), Multiplexer::None);
  EXPECT_EQ(multiplexerOf(nullptr, nullptr, nullptr), Multiplexer::None);

  using host::TerminalMode;
  using host::TerminalProbe;
  const std::string kitty = "\x1b_G";
  // Named by the environment: one round, and no kitty query in it.
  TerminalProbe named(TerminalMode::Auto, Multiplexer::Tmux, false);
  const std::string only = named.nextRound();
  EXPECT_EQ(only.find(kitty), std::string::npos);
  EXPECT_NE(only.find("\x1b[14t"), std::string::npos);
  EXPECT_TRUE(named.nextRound().empty());
  // Unnamed: the secondary device attributes first; tmux's answer keeps the kitty query back,
  // a terminal's lets it go.
  for (const auto& [answer, asked] :
       {std::pair{"\x1b[>84;0;0c", false}, {"\x1b[>41;379;0c", true}}) {
    TerminalProbe probe(TerminalMode::Auto, Multiplexer::None, true);
    EXPECT_EQ(probe.nextRound(), "\x1b[>c\x1b[>q\x1b[c");
    for (const TerminalEvent& e : decode(answer)) probe.answers.note(e);
    const std::string second = probe.nextRound();
    EXPECT_EQ(second.find(kitty) != std::string::npos, asked) << answer + 1;
    EXPECT_TRUE(second.ends_with("\x1b[c"));
    EXPECT_TRUE(probe.allSent());
  }
  // A mode named, the pixels known: the device attributes alone (their answer paces).
  TerminalProbe named2(TerminalMode::Sixel, Multiplexer::None, true);
  EXPECT_EQ(named2.nextRound(), "\x1b[>q\x1b[c");
}

TEST(TerminalQueries, GraphicsPassThroughAMultiplexer) {
  using host::Multiplexer;
  using host::passedThrough;
  const std::string kitty = "\x1b_Ga=d,d=I,i=7,q=2\x1b\\";
  EXPECT_EQ(passedThrough(kitty, Multiplexer::None), kitty);
  EXPECT_EQ(passedThrough(kitty, Multiplexer::Tmux),
            "\x1bPtmux;\x1b\x1b_Ga=d,d=I,i=7,q=2\x1b\x1b\\\x1b\\");
  // GNU screen: each Esc ends a piece, so that no piece holds an Esc and a backslash.
  EXPECT_EQ(passedThrough(kitty, Multiplexer::Screen),
            "\x1bP\x1b\x1b\\\x1bP_Ga=d,d=I,i=7,q=2\x1b\x1b\\\x1bP\\\x1b\\");
}

}  // namespace
