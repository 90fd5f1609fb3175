/*
 * Carries the program's page calls into JavaScript and brings the page's events back. The methods
 * reduce their arguments to numbers and pointers into the module's memory, and the script side
 * turns these into strings, booleans and a byte view for Module.smearPage, which must exist by
 * then. Two of the calls suspend the C++ stack until a promise resolves, so the browser can draw
 * and queue events in between.
 */
#include "host/web/browser_page.h"

#include <emscripten/emscripten.h>

#include <string>

#include "host/web/canvas_pixels.h"

// The calls into the page's script, each a line of JavaScript: what the page does with them is
// smear-page.js's business. (clang-format would take the JavaScript for C++.)
// clang-format off
EM_JS(double, smear_page_now, (), { return performance.now(); });
// subarray gives a view of the module's memory, not a copy: the pixels hold only until C++ writes
// them again or the memory grows, so a script that needs them later has to copy them.
EM_JS(void, smear_page_present, (const std::uint8_t* rgba, int length, int left, int top,
                                int width, int height), {
  Module.smearPage.present(HEAPU8.subarray(rgba, rgba + length), left, top, width, height);
});
EM_JS(void, smear_page_frames, (double frames), { Module.smearPage.frames(frames); });
EM_JS(void, smear_page_speed, (double rate, int paused), {
  Module.smearPage.speed(rate, paused != 0);
});
EM_JS(void, smear_page_confirm, (double rate), { Module.smearPage.confirm(rate); });
// Text crosses as pointer and length because a string_view need not end in a zero byte;
// UTF8ToString stops at the length, or at an earlier zero byte.
EM_JS(void, smear_page_state, (const char* state, int length), {
  Module.smearPage.state(UTF8ToString(state, length));
});
EM_JS(void, smear_page_end, (int status, const char* words, int length, int canRunAgain), {
  Module.smearPage.end(status, UTF8ToString(words, length), canRunAgain != 0);
});
EM_JS(void, smear_page_message, (const char* text, int length), {
  Module.smearPage.message(UTF8ToString(text, length));
});
EM_JS(void, smear_page_log, (const char* text, int length), {
  Module.smearPage.log(UTF8ToString(text, length));
});
EM_JS(void, smear_page_fullscreen, (), { Module.smearPage.toggleFullscreen(); });
EM_JS(void, smear_page_screenshot, (), { Module.smearPage.screenshot(); });
EM_JS(int, smear_page_less_motion, (), { return Module.smearPage.prefersLessMotion() ? 1 : 0; });
// The next event: its kind (0: none) and flags (bits 8 on), the key's code and character
// written into the buffers given.
EM_JS(int, smear_page_take_event, (char* code, int codeSize, char* key, int keySize), {
  var event = Module.smearPage.takeEvent();
  if (!event) return 0;
  stringToUTF8(event.code || "", code, codeSize);
  stringToUTF8(event.key || "", key, keySize);
  return event.kind | (event.flags || 0) << 8;
});
// Suspending the caller needs a build with Asyncify or JSPI. Without the suspension the thread
// would stay inside the program, and the browser could neither draw nor handle keys.
EM_ASYNC_JS(void, smear_page_next_frame, (), {
  await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});
EM_ASYNC_JS(void, smear_page_wait_for_event, (), { await Module.smearPage.nextEvent(); });
// clang-format on

namespace host::web {
namespace {

// The flags of a key event, as smear-page.js packs them.
constexpr int kShift = 1, kCtrl = 2, kAlt = 4, kAltGraph = 8, kNumLock = 16, kRepeat = 32;

// Bytes, not characters, as UTF8ToString expects: an accented letter of two UTF-8 bytes counts as
// 2.
int length(std::string_view text) {
  return static_cast<int>(text.size());
}

}  // namespace

double BrowserPage::milliseconds() {
  return smear_page_now();
}

void BrowserPage::present(const std::uint8_t* rgba, const CanvasBox& changed) {
  // The length covers the whole canvas, 640 * 480 * 4 = 1,228,800 bytes, however small the box,
  // since the box's position counts from the canvas's top left corner.
  smear_page_present(rgba, kCanvasWidth * kCanvasHeight * 4, changed.left, changed.top,
                     changed.width, changed.height);
}

void BrowserPage::showFrames(std::uint64_t frames) {
  // A double arrives as an ordinary JavaScript number, exact for counts up to 2^53.
  smear_page_frames(static_cast<double>(frames));
}

void BrowserPage::showSpeed(double framesPerSecond, bool paused) {
  smear_page_speed(framesPerSecond, paused ? 1 : 0);
}

// The page takes a negative speed for no question.
void BrowserPage::askToConfirmSpeed(std::optional<double> framesPerSecond) {
  // Zero could not stand for "no question": it means no cap, a speed that itself may wait for
  // confirmation.
  smear_page_confirm(framesPerSecond.value_or(-1));
}

void BrowserPage::showState(std::string_view state) {
  smear_page_state(state.data(), length(state));
}

void BrowserPage::showEnd(int status, std::string_view words, bool canRunAgain) {
  smear_page_end(status, words.data(), length(words), canRunAgain ? 1 : 0);
}

void BrowserPage::showMessage(std::string_view message) {
  smear_page_message(message.data(), length(message));
}

void BrowserPage::log(std::string_view line) {
  smear_page_log(line.data(), length(line));
}

void BrowserPage::toggleFullscreen() {
  smear_page_fullscreen();
}

void BrowserPage::saveScreenshot() {
  smear_page_screenshot();
}

bool BrowserPage::prefersLessMotion() {
  return smear_page_less_motion() != 0;
}

std::optional<PageEvent> BrowserPage::takeEvent() {
  char code[64], key[64];
  // Longer strings are cut to fit, closing zero included. On 0 the script has written nothing, so
  // the buffers may be read only after the check below.
  const int taken = smear_page_take_event(code, sizeof code, key, sizeof key);
  if (taken == 0) return std::nullopt;
  PageEvent event;
  // The low byte is the kind, the rest the flags: a Key (1) with Shift and Ctrl (1 + 2 = 3)
  // arrives as 1 + 3 * 256 = 769, which splits back into 1 and 3.
  event.kind = static_cast<PageEvent::Kind>(taken & 0xFF);
  const int flags = taken >> 8;
  event.key.code = code;
  event.key.key = key;
  event.key.shift = (flags & kShift) != 0;
  event.key.ctrl = (flags & kCtrl) != 0;
  event.key.alt = (flags & kAlt) != 0;
  event.key.altGraph = (flags & kAltGraph) != 0;
  event.key.numLock = (flags & kNumLock) != 0;
  event.key.repeat = (flags & kRepeat) != 0;
  return event;
}

void BrowserPage::nextAnimationFrame() {
  smear_page_next_frame();
}

void BrowserPage::waitForEvent() {
  smear_page_wait_for_event();
}

}  // namespace host::web
