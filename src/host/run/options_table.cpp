// The command line's one statement: every option and host key, what it takes and what it means.
// The parser declares its options from this table and --help is printed from it; the build
// writes the manual page's OPTIONS and KEYS and the bash, zsh and fish completions from it; a
// test holds README.md's tables to it.
//
// Adding an option is one entry in kOptions: its name, its value and words (or the file it
// names), its one line and the manual page's more, the hosts it acts in, and `read`, which puts
// its value into Options (a field of Options for it, too). The README's Command line table needs
// its row, which the test asks for; nothing else is written by hand. A check that involves more
// than one option goes into options.cpp's checks of the combinations, and a paragraph of --help
// that is no option's into kClosingNotes below.
#include "host/run/options_table.h"

#include <algorithm>
#include <charconv>

#include "host/shared/key_script.h"
#include "platform/key_names.h"

namespace host {
namespace {

// "X.YY": the major version, and the minor as two decimal places (6.22, 2.1 = 2.10).
std::optional<platform::DosVersion> parseDosVersion(const std::string& text) {
  // Without a dot, find gives npos, so substr takes the whole text as the major version and the
  // minor part stays empty: "6" reads as 6.00.
  const auto dot = text.find('.');
  const std::string majorText = text.substr(0, dot);
  const std::string minorText = dot == std::string::npos ? "" : text.substr(dot + 1);
  // At most two characters on either side, so a text such as "3.3.1" fails by the length of its
  // minor part "3.1", and std::stoi below gets numbers too short to overflow. An empty major part
  // refuses ".5" and the empty text.
  if (majorText.empty() || majorText.size() > 2 || minorText.size() > 2) return std::nullopt;
  // A dot must have digits after it: "6." is refused, while a plain "6" passes.
  if (dot != std::string::npos && minorText.empty()) return std::nullopt;
  // std::stoi alone would be too lenient, since it takes a sign or leading blanks and ignores
  // trailing letters: "+6" and "6a" would pass. A second dot in a short minor part, as in "3..",
  // stops here too.
  for (char c : majorText + minorText) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  platform::DosVersion v;
  v.major = std::stoi(majorText);
  // A single decimal counts tens, two count units: "3.3" gives 3 * 10 = 30, the same as "3.30",
  // while "2.05" gives 5. No decimals mean 0.
  v.minor = minorText.empty() ? 0 : std::stoi(minorText) * (minorText.size() == 1 ? 10 : 1);
  return v;
}

// Shared by --stdin and --stdout, whose `words` are the same three. A text that is neither console
// nor stream falls through to Auto, so a fourth word added to the table needs a case here, or it
// would quietly act as auto.
HandleChoice handleChoice(const std::string& s) {
  return s == "console"  ? HandleChoice::Console
         : s == "stream" ? HandleChoice::Stream
                         : HandleChoice::Auto;
}

// A whole number that its range has let through: digits only, and not too large.
std::uint64_t wholeNumber(const std::string& digits) {
  // The outcome of from_chars is not looked at: it stops at the first character that is no digit,
  // and a failed conversion leaves the 0 set here. As no error can be reported from here, each
  // option that calls this carries a `range` that has to refuse bad text first.
  std::uint64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// An image is shown for as many milliseconds as it has frames, and GIF counts a delay in
// hundredths of a second, in 16 bits.
constexpr NumberRange kFramesPerImageRange{1, 655350, "a whole number of frames from 1 to 655350"};
// The message leaves the upper bound out. 1e15 is far below the limit of the 64 bits that
// wholeNumber fills (about 1.8e19), and below 2^53, so the whole numbers up to it are exact as
// doubles too.
constexpr NumberRange kFramesRange{1, 1e15, "a whole number of frames from 1"};
// Both ends count. 65536 is one more than 16 bits can hold, so the value needs the wider type it
// is cast to when it is read.
constexpr NumberRange kDataAreaRange{0, 65536, "a whole number of bytes from 0 to 65536"};
constexpr NumberRange kScaleRange{1, 16, "a whole number from 1 to 16"};

// The order of the entries matters: their `read` functions run in it, and --keys replaces the
// whole key list while --frames adds one key to it. With --frames first, its Esc would be lost as
// soon as --keys was read. Within an entry, the designated initialisers must follow the order of
// OptionEntry's fields. --help and --version have neither `read` nor `file`, so their effect is
// left to the parser.
constexpr OptionEntry kOptions[] = {
    {.name = "--help", .shortName = "-h", .summary = "Print this summary of the options and end"},
    {.name = "--headless",
     .hosts = kInHeadless,
     .choosesHost = true,
     .summary = "No window: the screen exists only in memory (keys: see below)",
     .read =
         [](const std::string&, Options& o) {
           // A flag has no value to look at, hence the unnamed parameter. The empty string
           // returned after it means success, as in the other `read` functions.
           o.headless = true;
           return std::string();
         }},
    {.name = "--keys",
     .valueName = "LIST",
     .value = OptionValue::Required,
     .summary = "Scripted key presses N:KEY,... (KEY typed just before the N-th poll of the "
                "frame loop)",
     .details = "So `--keys 100:Esc` ends the animation after exactly 100 frames. When the "
                "program waits for a key and none is in the buffer, the next scripted key comes "
                "at once. *KEY* is one printable character (`?`, `a`, `A`), or a name: `Enter`, "
                "`Esc`, `Backspace`, `Tab`, `Space`, `Comma`, `Colon`, `F1`-`F12`, `Up`, `Down`, "
                "`Left`, `Right`, `Home`, `End`, `PgUp`, `PgDn`, `Ins`, `Del`, `Keypad5`, "
                "`Grey-Up` (and the other grey cursor keys of the enhanced keyboard, "
                "`Grey-Enter`), `Ctrl-Break`, with `Shift-`, `Ctrl-` or `Alt-` in front, each "
                "once (`Ctrl-C`, `Alt-X`, `Shift-F5`), or a raw BIOS key code `0x`*SSCC* (scan "
                "byte, character byte).",
     .read =
         [](const std::string& value, Options& o) {
           // The result holds either the text of an error or the finished list of keys, so the
           // script is taken whole or not at all.
           auto parsed = parseKeyScript(value);
           // The error text is passed on as it is, before o.keys is touched.
           if (auto* error = std::get_if<std::string>(&parsed)) return *error;
           // This assigns the list rather than appending to it, which is why nothing may have been
           // added to o.keys earlier. The move avoids copying the keys.
           o.keys = std::get<std::vector<ScriptedKey>>(std::move(parsed));
           return std::string();
         }},
    {.name = "--frames",
     .valueName = "N",
     .value = OptionValue::Required,
     .summary = "End after N frames, as the key script N:Esc does",
     .details = "With a key script as well, the first key wins.",
     .range = &kFramesRange,
     .read =
         [](const std::string& value, Options& o) {
           // After the script's own keys for that poll, so that the first key given still wins.
           const ScriptedKey escape{wholeNumber(value), *platform::keyCodeForName("Esc")};
           // upper_bound needs the list ordered by poll, and inserting at the place it finds keeps
           // that order. With the script 100:a,200:b and --frames 100 the list becomes a at 100,
           // Esc at 100, b at 200. With no script the Esc is the only key.
           o.keys.insert(std::upper_bound(o.keys.begin(), o.keys.end(), escape,
                                          [](const ScriptedKey& a, const ScriptedKey& b) {
                                            // Only the poll is compared, so keys of the same poll
                                            // count as equal and upper_bound passes over them all
                                            // before it stops.
                                            return a.poll < b.poll;
                                          }),
                         escape);
           return std::string();
         }},
    {.name = "--trace",
     .valueName = "FILE",
     .value = OptionValue::Required,
     .file = &Options::traceFile,
     .summary = "Write one tab-separated line per frame to FILE (-: standard output)",
     .details = "The line holds the frame number, the single-precision values "
                "*phase[0..3] ampY ampX blobX blobY blobColor radius targetX targetY* as 8 "
                "hexadecimal digits of their bits, then in decimal the colour, r, the captured "
                "block's left, top, width and height, and the pixel at which it is drawn."},
    {.name = "--screenshot",
     .valueName = "FILE",
     .value = OptionValue::Required,
     .file = &Options::screenshotFile,
     .summary = "Write the screen as a PNG to FILE when the program's ending begins",
     .details = "An indexed PNG: 640 × 480 in the graphics mode, the index of each pixel its "
                "colour attribute, the palette the 16 current entries; 640 × 400 for the text "
                "screen."},
    {.name = "--record",
     .valueName = "FILE",
     .value = OptionValue::Required,
     .file = &Options::recordFile,
     .summary = "Record the run as an animated GIF, or a WebP (FILE.webp), in FILE (-: standard "
                "output)",
     .details = "The screen after every *N*th frame (`--record-every`), each image shown for "
                "*N* milliseconds, so that it plays at the window's default speed of 1,000 "
                "frames a second; the last image is the screen when the ending begins, shown "
                "for the frames since the one before. In a GIF the 16 colours are its colour "
                "table, the index of a pixel its colour attribute; a name ending in `.webp` "
                "makes a lossless animated WebP of the same screens and times. It loops. In "
                "every host."},
    {.name = "--record-format",
     .words = "gif|webp",
     .value = OptionValue::Required,
     .summary = "The format of --record where its name does not say, and of Ctrl-Del",
     .details = "For `-`, a FIFO or a name without `.gif` or `.webp`, and the window's "
                "`Ctrl-Del`; a name that says the other format is refused.",
     .defaultValue = "gif",
     .read =
         [](const std::string& value, Options& o) {
           // `words` admits gif and webp, so whatever is not webp is gif here. A third format
           // needs a case of its own, or it would be taken for gif.
           o.recordFormat = value == "webp" ? RecordingFormat::Webp : RecordingFormat::Gif;
           return std::string();
         }},
    {.name = "--record-every",
     .valueName = "N",
     .value = OptionValue::Required,
     .summary = "A recording's image after every N-th frame, each shown N ms",
     .details = "For `--record` and the window's `Ctrl-Del`. GIF counts delays in hundredths "
                "of a second: an *N* that is no multiple of 10 is rounded image by image, the "
                "total kept.",
     .defaultValue = "20",
     .range = &kFramesPerImageRange,
     .read =
         [](const std::string& value, Options& o) {
           // The range begins at 1, so the interval cannot be 0. With the default of 20, a run of
           // 1,000 frames gives about 50 images of 20 ms each.
           o.framesPerImage = wholeNumber(value);
           return std::string();
         }},
    {.name = "--video",
     .words = "vga|ega",
     .value = OptionValue::Required,
     .summary = "The display adapter",
     .details = "An EGA has no 640 × 480 mode: the program reports “Illegal function call”.",
     .defaultValue = "vga",
     .read =
         [](const std::string& value, Options& o) {
           // Only "ega" is compared; the other word that `words` admits, "vga", takes the second
           // branch.
           o.machine.adapter =
               value == "ega" ? platform::VideoAdapter::Ega : platform::VideoAdapter::Vga;
           return std::string();
         }},
    {.name = "--dos-version",
     .valueName = "X.YY",
     .value = OptionValue::Required,
     .summary = "The DOS version the program is told",
     .details = "From 2.00 to 2.09 the program says “Requires DOS 2.10 or later”; below 2 it "
                "ends at once.",
     .defaultValue = "6.22",
     .read =
         [](const std::string& value, Options& o) {
           // The option has no `range` or `words`, so parseDosVersion is the check of its value as
           // well as its conversion.
           const auto version = parseDosVersion(value);
           if (!version) {
             // The examples show the three forms of the minor version: two digits, a single one
             // that counts tens (3.3 is 3.30), and one below ten with its leading zero (2.05).
             return "'" + value + "' is not a version; give X.YY, for example 6.22, 3.3 or 2.05";
           }
           // Reached only with a parsed version, so a refused text leaves the machine's version as
           // it was.
           o.machine.dosVersion = *version;
           return std::string();
         }},
    {.name = "--data-area",
     .valueName = "BYTES",
     .value = OptionValue::Required,
     .summary = "Bytes DOS makes available for the data area, up to 65536",
     .details = "Too few for the program: “Out of memory” at start-up.",
     .defaultValue = "65536",
     .range = &kDataAreaRange,
     .read =
         [](const std::string& value, Options& o) {
           // The cast from 64 to 32 bits loses nothing, because kDataAreaRange ends at 65536.
           o.machine.dataAreaBytes = static_cast<std::uint32_t>(wholeNumber(value));
           return std::string();
         }},
    {.name = "--keyboard",
     .words = "enhanced|basic",
     .value = OptionValue::Required,
     .summary = "Whether the keyboard BIOS has the extended functions",
     .defaultValue = "enhanced",
     .read =
         [](const std::string& value, Options& o) {
           // The comparison is itself the setting: "enhanced" gives true and "basic", the other
           // word admitted, gives false.
           o.machine.enhancedKeyboard = value == "enhanced";
           return std::string();
         }},
    {.name = "--stdin",
     .words = "auto|console|stream",
     .value = OptionValue::Required,
     .summary = "Whether DOS handle 0 is the console or the real stream",
     .details = "`auto`: a regular file or a pipe counts as a stream; a terminal, /dev/null, a "
                "socket or a closed descriptor counts as the console, so that a program started "
                "from a desktop launcher still reads its keys from its window. In a window "
                "given by a screen saver, `auto` is the console: the screen saver owns the "
                "input.",
     .defaultValue = "auto",
     .read =
         [](const std::string& value, Options& o) {
           // Auto is stored as a choice of its own; nothing here looks at the descriptor to settle
           // it.
           o.stdinChoice = handleChoice(value);
           return std::string();
         }},
    {.name = "--stdout",
     .words = "auto|console|stream",
     .value = OptionValue::Required,
     .summary = "Whether DOS handle 1 is the console or the real stream",
     .details = "`auto` as for `--stdin`: a file or a pipe is a stream, so that the program's "
                "text goes into it; on the console it is drawn on the screen.",
     .defaultValue = "auto",
     .read =
         [](const std::string& value, Options& o) {
           // The same words and conversion as --stdin, but a field of its own, so that one handle
           // can be forced while the other stays on auto.
           o.stdoutChoice = handleChoice(value);
           return std::string();
         }},
    {.name = "--scale",
     .valueName = "N",
     .value = OptionValue::Required,
     .hosts = kInWindow,
     .summary = "A whole scale factor (default: the largest that fits)",
     .details = "One too large for the screen is lowered to the largest that fits.",
     .range = &kScaleRange,
     .read =
         [](const std::string& value, Options& o) {
           // kScaleRange ends at 16, so the cast to int cannot overflow. The option has no
           // defaultValue because its default, the largest factor that fits, is no fixed number;
           // the summary states it in words instead.
           o.scale = static_cast<int>(wholeNumber(value));
           return std::string();
         }},
    {.name = "--fullscreen",
     .hosts = kInWindow,
     .summary = "Start in fullscreen",
     .details = "`Alt-Enter` turns it on and off.",
     .read =
         [](const std::string&, Options& o) {
           o.fullscreen = true;
           return std::string();
         }},
    {.name = "--fps",
     .valueName = "N",
     .value = OptionValue::Required,
     .hosts = kInWindow | kInGivenWindow | kInTerminal,
     .summary = "Frames per second, 0 for as fast as this machine draws",
     .details = "`Ctrl-Up` and `Ctrl-Down` double and halve it as the program runs. Faster "
                "than 3000, parts of the picture flash more than 3 times a second (see "
                "WARNINGS).",
     .defaultValue = "1000",
     .range = &kFramesPerSecondRange,
     .read =
         [](const std::string& value, Options& o) {
           // std::stod keeps a fraction, which wholeNumber would cut off. It throws on a text that
           // holds no number, so it depends on the range having refused such a text before.
           o.framesPerSecond = std::stod(value);
           return std::string();
         }},
    {.name = "--terminal",
     .valueName = "mode",
     .words = "auto|kitty|sixel|symbols",
     .value = OptionValue::Optional,
     .hosts = kInTerminal,
     .choosesHost = true,
     .summary = "Run in this terminal instead of a window: =auto (or nothing) the best graphics "
                "it answers to, =kitty, =sixel or =symbols (coloured character cells)",
     .details = "Standard input and output must be a terminal. Keys are read from it, and it "
                "is given back as it was at the end, on errors and on signals (see TERMINAL).",
     .read =
         [](const std::string& mode, Options& o) {
           // The value is optional, so a plain --terminal has no word to give; an empty text ends
           // in the last branch with "auto". A new word in `words` needs its own case above that
           // branch, or it would act as auto.
           o.terminal = mode == "kitty"     ? TerminalMode::Kitty
                        : mode == "sixel"   ? TerminalMode::Sixel
                        : mode == "symbols" ? TerminalMode::Symbols
                                            : TerminalMode::Auto;
           return std::string();
         }},
    {.name = "--window-id",
     .valueName = "ID",
     .value = OptionValue::Required,
     .hosts = kInGivenWindow,
     .choosesHost = true,
     .summary = "Draw into this existing X window (decimal or 0x hex), as a screen saver gives "
                "one; also XSCREENSAVER_WINDOW",
     .details = "*ID* is written as `xwininfo`(1) shows it (see SCREEN SAVER).",
     .read = [](const std::string& value, Options& o) -> std::string {
       // The result is stored before it is checked, so a refused text leaves no window set, even
       // if one was set before. The error returned below is what reports it.
       o.givenWindow = parseWindowId(value);
       // This literal and the std::string built below are different types, from which a lambda
       // cannot deduce one return type; that is why this one names std::string explicitly.
       if (o.givenWindow) return "";
       return "'" + value +
              "' is not a window id; give its number, decimal or 0x hex (as xwininfo shows it)";
     }},
    {.name = "--root",
     .hosts = kInGivenWindow,
     .choosesHost = true,
     .summary = "Draw into the root window (or the one --window-id or XSCREENSAVER_WINDOW names)",
     .details = "Screen savers run their hacks with `--root` and name their own window so.",
     .read =
         [](const std::string&, Options& o) {
           // Only the flag is set. An id that --window-id has put into givenWindow, which is read
           // earlier in the table, stays there beside it.
           o.rootWindow = true;
           return std::string();
         }},
    {.name = "--version",
     .summary = "Print the version and end",
     .details = "“smear *VERSION*” on standard output."},
};

// These keys act in the program's own window, and some in the terminal as well. No entry names
// kInGivenWindow, in keeping with the closing note that a screen saver's window passes no key on,
// or kInHeadless, which has no keyboard to read. An entry without `hosts` would count as
// kInWindow.
constexpr HostKeyEntry kHostKeys[] = {
    {.keys = "Alt-Enter", .action = "fullscreen on and off", .hosts = kInWindow},
    {.keys = "Pause",
     .action = "hold the picture until the next key, which only ends the pause",
     .hosts = kInWindow | kInTerminal},
    {.keys = "PrtSc, Ctrl-Ins",
     .action = "save the screen as smear-N.png in the current directory (Ctrl-Ins where the "
               "desktop takes PrtSc for itself)",
     .details = "*N* is the first number not taken.",
     .hosts = kInWindow},
    {.keys = "Ctrl-Up, Ctrl-Down",
     .action = "twice or half as many frames a second (faster than 3,000: see Photosensitivity "
               "below)",
     .hosts = kInWindow | kInTerminal},
    {.keys = "Ctrl-Del",
     .action = "start and stop a recording into smear-N.gif (with --record-format webp "
               "smear-N.webp) in the current directory (an image every --record-every frames)",
     .details = "*N* is the first number not taken; a recording still going when the program "
                "ends ends with its last screen.",
     .hosts = kInWindow},
};

// Neighbouring literals join into one paragraph and a comma ends it, so a forgotten comma would
// merge two paragraphs without an error. The shell's numbers for a signal are 128 plus the
// signal's own: SIGHUP 1 gives 129, SIGINT 2 gives 130, SIGPIPE 13 gives 141 and SIGTERM 15 gives
// 143.
constexpr std::string_view kClosingNotes[] = {
    "Photosensitivity: faster than 3,000 frames a second (--fps, Ctrl-Up) parts of the picture "
    "flash more than 3 times a second on a 60 Hz screen, which can set off seizures in people "
    "with photosensitive epilepsy. The web page asks before it goes that fast.",
    "Screen saver: --window-id ID, --root, or XSCREENSAVER_WINDOW in the environment draw into "
    "a window the screen saver owns. It owns the input too: no key reaches the program, which "
    "runs until SIGTERM ends it (by that signal: a shell shows 143) and leaves the window as it "
    "was given.",
    "Output files: - is standard output; links are followed, FIFOs and devices written in "
    "place, regular files written whole into a temporary with no name, which becomes the file "
    "when complete; an existing file keeps its mode, owner and links. A full disk or a file too "
    "large ends the run, status 3; a reader that has gone ends it quietly, as SIGPIPE (141).",
    "A headless run of known length shows its progress on standard error, when that is a "
    "terminal.",
    "Exit status: 0 when a key, the end of redirected input or of a key script, or closing the "
    "window ended the program; the error number (5, 6, 7, 9, 11, 14, 16) after a run-time "
    "error report; 2 for a bad command line; 3 when the host failed (no display, the display "
    "went away, a given window that does not exist, a terminal too small or gone, a file that "
    "cannot be written, a standard input that cannot be read, out of memory); 120 \"Requires "
    "DOS 2.10 or later\"; 121 \"Out of memory\" at start-up; 122 DOS below 2; 141 when a "
    "standard output or FIFO has no reader left. SIGINT, SIGTERM, SIGHUP and every other signal "
    "that ends a program end it by that signal once it has given back what it holds: a shell "
    "shows 130, 143, 129.",
};

}  // namespace

// The whole text must be one number from 1 to 4294967295. "0x1a00007" gives 27262983; "12ab",
// "0x0", an empty text and a number too large for 32 bits give nothing.
std::optional<std::uint32_t> parseWindowId(const std::string& text) {
  // More than two characters are asked for, so that a digit can follow the prefix. A bare "0x" is
  // therefore read as decimal, where parsing stops at the x and the text is refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  std::uint32_t id = 0;
  // from_chars does not accept a 0x prefix even in base 16, so `first` has been moved past it.
  // `rest` shows where parsing stopped, and anything short of `end` means trailing characters. The
  // test below compares first with end before it reads *first, since an empty text has no
  // character to read.
  const auto [rest, error] = std::from_chars(first, end, id, hex ? 16 : 10);
  // from_chars takes a sign; an id has none.
  if (first == end || *first == '-' || *first == '+' || error != std::errc() || rest != end ||
      id == 0) {
    // Zero is refused along with malformed text because X uses 0 for None, which names no window.
    return std::nullopt;
  }
  return id;
}

// The span refers to a constexpr array with static storage, so it and the string views in its
// entries stay valid for the whole run.
std::span<const OptionEntry> optionTable() {
  return kOptions;
}

// Cuts the list at its bars. "vga|ega" gives "vga" and leaves "ega", which has no bar and is the
// last word; an empty list never enters the loop. The words are views into the option's own text
// and not copies.
std::vector<std::string_view> wordsOf(const OptionEntry& option) {
  std::vector<std::string_view> words;
  for (std::string_view rest = option.words; !rest.empty();) {
    const auto bar = rest.find('|');
    words.push_back(rest.substr(0, bar));
    // The test for npos is what ends the loop: npos + 1 wraps round to 0, so substr would hand
    // back the same last word for ever.
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  return words;
}

// With ", " and " or ", three parts read "a, b or c" and two read "a or b". A single part comes
// back alone, and no parts give an empty text.
std::string joined(const std::vector<std::string_view>& parts, std::string_view between,
                   std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes in front of a part, so the first has none, and the last part is the one
    // that gets `last`.
    if (i > 0) text += i + 1 == parts.size() ? last : between;
    text += parts[i];
  }
  return text;
}

// As with optionTable, the span points at static storage and the caller owns nothing.
std::span<const HostKeyEntry> hostKeyTable() {
  return kHostKeys;
}

// The view is of a string literal, so it does not dangle once the function returns; the same holds
// for the notes below.
std::string_view programSummary() {
  return "smear paints filled blobs of random colour along a wandering curve on a 640 x 480, "
         "16-colour screen and drags the picture along it, until a key is pressed (\"?\" shows "
         "the credit line first).";
}

// This wording is not derived from the table. A change in where a host takes its keys from, or in
// what the end of a script or of redirected input does, has to be carried over here by hand.
std::string_view keysNote() {
  return "Keys: in a window from the keyboard and the --keys script; in the terminal from its "
         "keys and the script; headless from the script alone. A redirected standard input (a "
         "file or a pipe, or --stdin stream) is read instead, in any of them, one byte for each "
         "key; its end ends the program. When the program waits for a key (after \"?\", at the "
         "key prompt) and the script has none left, a headless run ends as at the end of "
         "redirected input, and a window waits for a real key or to be closed.";
}

// Also written by hand: it has to follow whatever the window puts into its title.
std::string_view windowTitleNote() {
  return "The window's title shows the speed once changed, a pause, a recording, and a saved "
         "screenshot or recording.";
}

// Each element is one paragraph, in the order of kClosingNotes.
std::span<const std::string_view> closingNotes() {
  return kClosingNotes;
}

}  // namespace host
