/*
 * Checks translateBrowserKey, which turns one browser key event into a PC key code for the
 * program, a command for the page, or neither. The cases are tables of events built by event(),
 * each with the code or the command it should give. For text the character the layout produced
 * (key) decides; the physical key's name (code) matters where that character is not enough, as on
 * the keypad or with Ctrl under a non-Latin layout.
 */
#include "host/web/web_keyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/key_names.h"

namespace {

using host::web::BrowserKey;
using host::web::PageCommand;
using host::web::translateBrowserKey;

// The tests fill this by position, so the order of the fields matters: {false, true} is Ctrl,
// {false, false, true} is Alt.
struct Modifiers {
  bool shift = false, ctrl = false, alt = false, altGraph = false, numLock = false;
};

// code names the physical key and key is what the layout made of it. repeat keeps its default
// here; the test of held keys sets it itself.
BrowserKey event(std::string code, std::string key, Modifiers m = {}) {
  BrowserKey k;
  k.code = std::move(code);
  k.key = std::move(key);
  k.shift = m.shift;
  k.ctrl = m.ctrl;
  k.alt = m.alt;
  k.altGraph = m.altGraph;
  k.numLock = m.numLock;
  return k;
}

std::optional<std::uint16_t> named(const char* name) {
  return platform::keyCodeForName(name);
}

// A code of nullopt means that the key types nothing.
struct KeyCase {
  const char* what;
  BrowserKey key;
  std::optional<std::uint16_t> code;
};

TEST(WebKeyboardTest, KeysBecomeWhatAPcKeyboardSends) {
  const Modifiers shift{true}, ctrl{false, true}, alt{false, false, true};
  // AltGr as Windows reports it: Ctrl and Alt with the third level.
  const Modifiers altGr{false, true, true, true};
  // Rows that share a physical key show what tips the choice. KeyQ types a or @ according to the
  // character reported. Numpad8 is Up when the browser reports ArrowUp, and Shift-Up when it
  // reports 8 with NumLock on. KeyE with the euro sign gives nothing because the PC set has no
  // such character.
  const KeyCase cases[] = {
      {"a letter", event("KeyA", "a"), named("a")},
      {"the layout decides the letter (AZERTY)", event("KeyQ", "a"), named("a")},
      {"? on the US layout", event("Slash", "?", shift), named("?")},
      {"? on a French layout, on the M key", event("KeyM", "?", shift), named("?")},
      {"a capital", event("KeyB", "B", shift), named("B")},
      {"space", event("Space", " "), named("Space")},
      {"an accented letter as the PC character set has it", event("Digit2", "é"), 0x0082},
      {"a character the PC has not", event("KeyE", "€", altGr), std::nullopt},
      {"a character made with AltGr", event("KeyQ", "@", altGr), named("@")},
      {"a dead key", event("BracketLeft", "Dead"), std::nullopt},
      {"Ctrl with the layout's letter", event("KeyQ", "a", ctrl), named("Ctrl-A")},
      {"Ctrl on a layout without Latin letters: the US key",
       event("KeyC", "\xD1\x81", ctrl),  // Cyrillic es
       named("Ctrl-C")},
      {"Alt with a letter", event("KeyX", "x", alt), named("Alt-X")},
      {"Alt with a digit", event("Digit1", "1", alt), named("Alt-1")},
      {"Enter", event("Enter", "Enter"), named("Enter")},
      {"the keypad's Enter", event("NumpadEnter", "Enter"), named("Enter")},
      {"Esc", event("Escape", "Escape"), named("Esc")},
      {"F5 with Shift", event("F5", "F5", shift), named("Shift-F5")},
      {"the grey cursor keys", event("ArrowLeft", "ArrowLeft"), named("Grey-Left")},
      {"the grey Delete", event("Delete", "Delete"), named("Grey-Del")},
      {"the keypad without NumLock", event("Numpad8", "ArrowUp"), named("Up")},
      {"the keypad's 5 without NumLock", event("Numpad5", "Clear"), named("Keypad5")},
      {"the keypad with NumLock: its digit",
       event("Numpad8", "8", Modifiers{false, false, false, false, true}), named("Shift-Up")},
      {"the keypad's plus", event("NumpadAdd", "+"), named("+")},
      {"Ctrl-Pause is Ctrl-Break", event("Pause", "Cancel", ctrl), named("Ctrl-Break")},
      {"Ctrl-PrtSc", event("PrintScreen", "PrintScreen", ctrl), 0x7200},
      {"a modifier alone", event("ShiftLeft", "Shift", shift), std::nullopt},
      {"AltGr alone", event("AltRight", "AltGraph"), std::nullopt},
  };
  for (const KeyCase& c : cases) {
    const auto press = translateBrowserKey(c.key);
    EXPECT_EQ(press.code, c.code) << c.what;
    // A key that types must not also act on the page, and the rows that give no code give no
    // command either.
    EXPECT_EQ(press.command, PageCommand::None) << c.what;
  }
}

struct CommandCase {
  const char* what;
  BrowserKey key;
  PageCommand command;
};

TEST(WebKeyboardTest, TheWindowsKeysAreThePagesAndTypeNothing) {
  const Modifiers ctrl{false, true}, alt{false, false, true};
  // Some of these keys type under another modifier: Pause alone pauses, while Ctrl-Pause is
  // Ctrl-Break in the table above; PrintScreen alone takes a screenshot, while with Ctrl it gives
  // a code.
  const CommandCase cases[] = {
      {"Alt-Enter", event("Enter", "Enter", alt), PageCommand::ToggleFullscreen},
      {"Pause", event("Pause", "Pause"), PageCommand::Pause},
      {"PrtSc", event("PrintScreen", "PrintScreen"), PageCommand::Screenshot},
      {"Ctrl-Ins", event("Insert", "Insert", ctrl), PageCommand::Screenshot},
      {"Ctrl-Up", event("ArrowUp", "ArrowUp", ctrl), PageCommand::Faster},
      {"Ctrl-Down", event("ArrowDown", "ArrowDown", ctrl), PageCommand::Slower},
      {"Ctrl with the keypad's 2, NumLock off", event("Numpad2", "ArrowDown", ctrl),
       PageCommand::Slower},
  };
  for (const CommandCase& c : cases) {
    const auto press = translateBrowserKey(c.key);
    EXPECT_EQ(press.command, c.command) << c.what;
    // Tests for presence, so a code of 0 would fail here too.
    EXPECT_FALSE(press.code) << c.what;
  }
}

TEST(WebKeyboardTest, AHeldCommandKeyActsOnce) {
  BrowserKey pause = event("Pause", "Pause");
  pause.repeat = true;
  EXPECT_EQ(translateBrowserKey(pause).command, PageCommand::None);
  BrowserKey letter = event("KeyA", "a");
  letter.repeat = true;
  EXPECT_EQ(translateBrowserKey(letter).code, named("a"));  // a held letter repeats
}

}  // namespace
