// The real smear binary, run as a person would run it: keys from a key script or from
// redirected standard input, the credit line on the screen or on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/font.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace {

// 29 characters, which is 232 pixels in cells 8 wide. The tests compare it both as bytes on
// standard output and as glyphs in the screenshot.
const std::string kCredit = "Sia programa parase Kantrupas";

// Owns a directory of its own and removes it with all its contents at the end of the scope. It
// cannot be copied, since two owners would remove the same directory.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "smear-keys-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a string it may change. If it fails,
    // path_ stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    // The overload with an error code does not throw on a file system error, which a destructor
    // must not let out.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before its path is handed on.
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name);
  }

 private:
  std::filesystem::path path_;
};

std::string readAll(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so a run that wrote no trace counts as
  // 0 frames.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  int frames = 0;  // lines of the trace
};

// Run smear with `arguments` and standard input from `stdinPath`; the trace is always written.
Outcome runSmear(std::vector<std::string> arguments, const std::string& stdinPath = "/dev/null") {
  Scratch scratch;
  const std::string trace = scratch.file("trace"), out = scratch.file("out"),
                    err = scratch.file("err");
  arguments.insert(arguments.begin(), {SMEAR_BINARY, "--trace", trace});
  std::vector<char*> argv;
  // The pointers lead into the strings of `arguments`, which must not change from here until the
  // process has been started.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The caller's environment without NO87, which would change the arithmetic.
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    // The five characters compared include the "=", so a variable whose name only begins with NO87
    // is passed on.
    if (std::strncmp(*e, "NO87=", 5) != 0) envp.push_back(*e);
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
  // Output goes to files rather than pipes: nobody has to read while the program runs, and it
  // cannot block on a full pipe.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Outcome o;
  const int spawned = posix_spawn(&pid, SMEAR_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself instead of setting errno. The outcome then keeps
  // status -1 and 0 frames.
  if (spawned != 0) {
    o.err = std::string("could not start the binary: ") + std::strerror(spawned);
    return o;
  }
  int raw = 0;
  // The files are read only after the program has ended, when they are complete.
  waitpid(pid, &raw, 0);
  // An end by signal 15 gives 128 + 15 = 143, as a shell would report it.
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  o.out = readAll(out);
  o.err = readAll(err);
  const std::string lines = readAll(trace);
  for (char c : lines) o.frames += c == '\n';
  return o;
}

Outcome withKeys(const std::string& keys, std::vector<std::string> more = {}) {
  more.insert(more.begin(), {"--headless", "--keys", keys});
  return runSmear(more);
}

TEST(KeysEndToEnd, EveryClassOfKeyEndsTheAnimationAtItsFrame) {
  for (const char* key :
       {"a", "Enter", "Esc", "Ctrl-C", "F1", "F12", "Up", "Grey-Up", "Alt-X", "0x00FD"}) {
    const Outcome o = withKeys(std::string("7:") + key);
    EXPECT_EQ(o.status, 0) << key << o.err;
    // The trace has one line per frame, so "7:a" must leave exactly 7 lines: fewer would mean an
    // early end, more a key that came late or was missed.
    EXPECT_EQ(o.frames, 7) << key;
    EXPECT_EQ(o.out, "") << key;
  }
}

TEST(KeysEndToEnd, KeysThatAreNotReportedLetTheAnimationGoOn) {
  // Each key has a frame of its own, so a wrong count tells which one got through: 3 would be
  // Alt-Enter, 4 Ctrl-Up. Only b, at frame 9, may end the run.
  const Outcome o = withKeys("3:Alt-Enter,4:Ctrl-Up,5:Ctrl-Break,6:Keypad5,7:Alt-Esc,9:b");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.frames, 9);
}

TEST(KeysEndToEnd, TheBasicKeyboardNeverShowsTheEnhancedKeys) {
  // F12 ends the animation in the test of the key classes, which leaves the keyboard option out.
  // Here the run must pass frames 3 and 4 and end with Grey-Up at 6.
  const Outcome o = withKeys("3:F12,4:Alt-F11,6:Grey-Up", {"--keyboard", "basic"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.frames, 6);
}

TEST(KeysEndToEnd, AfterTheCreditLineAnyKeyEnds) {
  // Ctrl-Break answers the wait; the key script's later keys arrive at once while it waits.
  for (const std::string keys : {"2:?,2:Ctrl-Break", "2:?,900:Alt-Enter,901:x", "2:?"}) {
    const Outcome o = withKeys(keys, {"--stdout", "stream"});
    EXPECT_EQ(o.status, 0) << keys << o.err;
    // The wait after the credit line adds no frames to the trace, even where the script's next
    // keys are set for frames 900 and 901.
    EXPECT_EQ(o.frames, 2) << keys;
    EXPECT_EQ(o.out, kCredit + "\r\n") << keys;
  }
}

TEST(KeysEndToEnd, ABadKeyNameIsRefusedWithTheNamesThatAreAccepted) {
  const Outcome unknown = withKeys("5:Foo");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("'5:Foo': unknown key"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("Grey-Up"), std::string::npos);
  const Outcome nothing = withKeys("5:Alt-Up");
  EXPECT_EQ(nothing.status, 2);
  EXPECT_NE(nothing.err.find("'5:Alt-Up': the key sends no key code"), std::string::npos)
      << nothing.err;
  // No frame in the trace shows that the script is refused before the animation starts.
  EXPECT_EQ(nothing.frames, 0);
  const Outcome twice = withKeys("5:Shift-Shift-A");
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.err.find("'5:Shift-Shift-A': Shift- is given twice"), std::string::npos)
      << twice.err;
  EXPECT_EQ(twice.frames, 0);
}

struct Redirected {
  std::string input;
  int frames;
  std::string output;
};

TEST(KeysEndToEnd, RedirectedInputIsReadByteByByte) {
  // The input is there from the start, so each case ends at the first frame. The NUL case needs
  // its length given, since a string made from the bare literal would stop at the NUL and be
  // empty.
  const Redirected table[] = {
      {"", 1, ""},                     // the first poll meets the end
      {"?x", 1, kCredit + "\r\n"},     // the credit line on standard output, then x ends
      {"?", 1, kCredit + "\r\n"},      // the end of input answers the wait
      {std::string("\0?", 2), 1, ""},  // a NUL byte is a key like any other
      {"\xE0\xFF", 1, ""},
      {"??", 1, kCredit + "\r\n"},
  };
  for (const Redirected& r : table) {
    Scratch scratch;
    const Outcome o = runSmear({"--headless"}, scratch.write("in", r.input));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.frames, r.frames);
    EXPECT_EQ(o.out, r.output);
  }
}

TEST(KeysEndToEnd, AKeyScriptIsNotReadWhenStandardInputIsRedirected) {
  Scratch scratch;
  // The "a" from the input ends the run at frame 1. The empty output shows that the "?" of the
  // script was not acted on.
  const Outcome o = runSmear({"--headless", "--keys", "1:?"}, scratch.write("in", "a"));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.frames, 1);
  EXPECT_EQ(o.out, "");
}

// The screenshot as RGB, 640 x 480.
std::optional<std::vector<std::uint8_t>> readPng(const std::string& path) {
  png_image image;
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  // The size follows from the header just read and the format just set, so both must come first:
  // 640 x 480 x 3 = 921600 bytes.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (image.width != 640 || image.height != 480 ||
      !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    // After a refused size the image is still open, and this call releases what libpng holds for
    // it.
    png_image_free(&image);
    return std::nullopt;
  }
  return pixels;
}

bool insideCreditCells(int x, int y) {
  // The text stands in the top row of cells, 16 pixels high, and 29 x 8 = 232 pixels wide.
  return y < 16 && x < static_cast<int>(kCredit.size()) * 8;
}

TEST(KeysEndToEnd, TheCreditLineOnTheScreenshotOrOnStandardOutput) {
  Scratch scratch;
  const std::string onScreen = scratch.file("console.png"), onStream = scratch.file("stream.png");
  const Outcome console =
      withKeys("300:?,300:x", {"--stdout", "console", "--screenshot", onScreen});
  // Both keys are set for frame 300: the "?" brings the credit line and the x answers the wait.
  // Both runs thus stop on the same picture and differ only in where the text went.
  const Outcome stream = withKeys("300:?,300:x", {"--stdout", "stream", "--screenshot", onStream});
  ASSERT_EQ(console.status, 0) << console.err;
  ASSERT_EQ(stream.status, 0) << stream.err;
  EXPECT_EQ(console.frames, 300);
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(stream.out, kCredit + "\r\n");
  const auto a = readPng(onScreen);
  const auto b = readPng(onStream);
  ASSERT_TRUE(a && b);
  const std::uint8_t red[3] = {170, 0, 0};  // colour 4 of the standard palette
  int differences = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Rows follow one another without padding, three bytes a pixel: x = 1, y = 1 is at (640 + 1)
      // * 3 = 1923.
      const std::uint8_t* p = &(*a)[(y * 640 + x) * 3];
      const std::uint8_t* q = &(*b)[(y * 640 + x) * 3];
      if (!insideCreditCells(x, y)) {
        // The same picture under both: 300 frames of the same animation.
        ASSERT_TRUE(std::memcmp(p, q, 3) == 0) << x << "," << y;
        continue;
      }
      const std::uint8_t character = static_cast<std::uint8_t>(kCredit[x / 8]);
      // The leftmost pixel of a cell is the highest bit of the font's row. For x = 9 that is
      // character 1 and bit 7 - 1 = 6. The cells start at the top of the screen, so y is the
      // glyph's row as it stands.
      const bool glyph = (platform::kFont8x16[character][y] >> (7 - x % 8)) & 1;
      const std::uint8_t black[3] = {0, 0, 0};
      ASSERT_TRUE(std::memcmp(p, glyph ? red : black, 3) == 0) << x << "," << y;
      // Counts the pixels the text has changed. If the stream run drew the text as well, every
      // check above would pass and only this count would stay 0.
      differences += std::memcmp(p, q, 3) != 0;
    }
  }
  EXPECT_GT(differences, 0);  // on the stream run the screen has no text
}

}  // namespace
