#include "host/window/window_keyboard.h"

#include <gtest/gtest.h>

#include "platform/key_names.h"

namespace {

using host::HostCommand;
using host::KeyTranslator;

SDL_KeyboardEvent keyEvent(SDL_Scancode scancode, Uint16 modifiers) {
  SDL_KeyboardEvent event{};
  event.type = SDL_KEYDOWN;
  event.state = SDL_PRESSED;
  event.keysym.scancode = scancode;
  event.keysym.sym = SDLK_UNKNOWN;  // only letters are told by their symbol
  event.keysym.mod = modifiers;
  return event;
}

// The window's own keys are keys that the program drops or never sees, so that taking them
// changes nothing it does.
TEST(WindowKeys, TheScreenshotKeysAreKeysTheProgramDrops) {
  const struct {
    SDL_Scancode scancode;
    Uint16 modifiers;
    const char* name;  // what a PC's keyboard would send; empty: nothing
  } cases[] = {
      {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, ""},
      {SDL_SCANCODE_INSERT, KMOD_LCTRL, "Ctrl-Grey-Ins"},
      {SDL_SCANCODE_KP_0, KMOD_RCTRL, "Ctrl-Ins"},  // NumLock off: the keypad's Ins
  };
  for (const auto& c : cases) {
    KeyTranslator keys;
    const host::KeyPress press = keys.keyDown(keyEvent(c.scancode, c.modifiers));
    EXPECT_EQ(press.command, HostCommand::Screenshot) << c.scancode;
    EXPECT_FALSE(press.code) << c.scancode;
    if (*c.name != '\0') {
      // The key taken for the screenshot is one the program would drop: its scan code is
      // past the last one it reports.
      const auto code = platform::keyCodeForName(c.name);
      ASSERT_TRUE(code) << c.name;
      EXPECT_GE(*code >> 8, 0x8D) << c.name;
    }
  }
}

TEST(WindowKeys, InsAndCtrlPrtScStillReachTheProgram) {
  KeyTranslator keys;
  EXPECT_EQ(keys.keyDown(keyEvent(SDL_SCANCODE_INSERT, KMOD_NONE)).code, 0x52E0);
  EXPECT_EQ(keys.keyDown(keyEvent(SDL_SCANCODE_INSERT, KMOD_LSHIFT)).code, 0x52E0);
  EXPECT_EQ(keys.keyDown(keyEvent(SDL_SCANCODE_PRINTSCREEN, KMOD_LCTRL)).code, 0x7200);
}

}  // namespace
