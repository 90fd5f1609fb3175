/*
 * Keeps one line on standard error up to date during a run of known length, and replaces it with a
 * summary at the end. look turns the count of polls into Figures through figuresAt, lets text
 * choose the longest wording that fits the terminal, and draws it over the old line. clear takes
 * the line away so that other output can be written, and the next look brings it back. finish must
 * come last: it prints the summary, but only if a line was ever drawn.
 */
#include "host/run/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "host/shared/number_text.h"

namespace host {
namespace {

// Limits drawing to about four times a second, however often look is called.
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
// Bytes a frame of a GIF recording, as a + b / N at an image every N frames: fitted to the
// program's recordings of 100,000 frames at N = 1, 5, 20 and 100 (within 6 per cent) and of a
// million at 20. A WebP is some four fifths of that.
constexpr double kBytesAFrame = 195, kBytesAFrameForEachImage = 735;
constexpr double kWebpShare = 0.8;

// "28 s", "3 min 5 s", "2 h 14 min".
std::string duration(double seconds) {
  // Rounding comes before the unit is chosen, so 59.6 seconds read "1 min 0 s" and not "60 s".
  const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) {
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  }
  // Seconds are dropped here: 8040 gives 8040 / 3600 = 2 h and 134 % 60 = 14 min.
  return withThousands(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

// The terminal's width on standard error; 0 when it says none.
int terminalColumns() {
  winsize size{};
  // Descriptor 2 is asked because the line goes there. Callers take 80 columns when this gives 0.
  if (ioctl(2, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace

// total_ is also 0 when standard error is no terminal, the value that finish leaves behind.
ProgressLine::ProgressLine(std::uint64_t totalFrames, bool stderrIsTerminal,
                           const ScreenRecorder* recording, std::uint64_t framesPerImage)
    : total_(stderrIsTerminal ? totalFrames : 0),
      recording_(recording),
      framesPerImage_(framesPerImage),
      start_(Clock::now()) {}

std::string ProgressLine::bytesText(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  // Stops at the last unit, which keeps the index inside kUnits. 2,500,000 bytes go from 2500 kB
  // to 2.5 MB.
  while (value >= 999.95 && unit < 3) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  // From 99.95 on, one decimal would round to "100.0", so the decimal is dropped there.
  std::snprintf(text, sizeof text, value < 99.95 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}

std::uint64_t ProgressLine::expectedRecordingBytes(RecordingFormat format, std::uint64_t frames,
                                                   std::uint64_t framesPerImage) {
  // At an image every 20 frames this is 195 + 735 / 20 = 231.75 bytes, so 100,000 frames make
  // 23,175,000 as a GIF. An interval of 0 counts as 1 to avoid dividing by zero.
  const double perFrame =
      kBytesAFrame +
      kBytesAFrameForEachImage / static_cast<double>(std::max<std::uint64_t>(framesPerImage, 1));
  const double share = format == RecordingFormat::Webp ? kWebpShare : 1.0;
  return static_cast<std::uint64_t>(perFrame * share * static_cast<double>(frames));
}

std::string ProgressLine::text(const Figures& f, int columns) {
  // Division rounds down, so 999 of 1,000 frames still show 99%, and more polls than the total
  // stay at 100%.
  const std::uint64_t percent =
      f.total == 0 ? 0 : std::min<std::uint64_t>(100, f.done * 100 / f.total);
  const std::string share = std::to_string(percent) + "%";
  // Without a rate there is nothing to divide by, and with done beyond total the unsigned
  // subtraction would wrap to a huge number.
  const bool knowsRate = f.framesPerSecond > 0 && f.done <= f.total;
  const std::string left =
      knowsRate ? duration(static_cast<double>(f.total - f.done) / f.framesPerSecond) + " left"
                : "";
  const std::string rate =
      withThousands(static_cast<std::uint64_t>(std::llround(f.framesPerSecond))) + " a second";
  std::string recorded, recordedShort;
  if (f.recording) {
    const std::string expected = bytesText(f.expected);
    // Only figures that carry a written size can set it against the expected one; otherwise the
    // estimate stands alone.
    if (f.written) {
      recorded = "recording " + bytesText(*f.written) + " of about " + expected;
      recordedShort = bytesText(*f.written) + " of ~" + expected;
    } else {
      recorded = "recording, about " + expected + " at the end";
      recordedShort = "~" + expected;
    }
  }
  // Empty parts are skipped, so a missing time or recording leaves no stray comma.
  const auto joined = [](std::initializer_list<std::string> parts) {
    std::string line;
    for (const std::string& part : parts) {
      if (part.empty()) continue;
      if (!line.empty()) line += ", ";
      line += part;
    }
    return line;
  };
  // Ordered from the fullest wording to the bare percentage, because the loop below takes the
  // first that fits.
  const std::string forms[] = {
      "smear: " +
          joined({share, withThousands(f.done) + " of " + withThousands(f.total) + " frames", rate,
                  left, recorded}),
      "smear: " +
          joined({share, withThousands(f.done) + " of " + withThousands(f.total) + " frames", left,
                  recordedShort}),
      "smear: " + joined({share, left, recordedShort}),
      joined({share, left, recordedShort}),
      joined({share, left}),
      share,
  };
  for (const std::string& form : forms) {
    if (static_cast<int>(form.size()) <= columns) return form;
  }
  return "";
}

std::string ProgressLine::summary(std::uint64_t frames, double seconds,
                                  std::optional<std::uint64_t> recorded, int columns) {
  char fine[32];
  std::snprintf(fine, sizeof fine, seconds < 10 ? "%.2f s" : "%.1f s", seconds);
  const std::string time = seconds < 60 ? std::string(fine) : duration(seconds);
  const std::string count = withThousands(frames) + " frames";
  const std::string rate = seconds > 0 ? " (" +
                                             withThousands(static_cast<std::uint64_t>(std::llround(
                                                 static_cast<double>(frames) / seconds))) +
                                             " a second)"
                                       : "";
  const std::string size = recorded ? bytesText(*recorded) : "";
  const std::string forms[] = {
      "smear: " + count + " in " + time + rate + (recorded ? ", recording " + size : ""),
      "smear: " + count + " in " + time + (recorded ? ", recording " + size : ""),
      "smear: " + count + ", " + time + (recorded ? ", " + size : ""),
      count + ", " + time + (recorded ? ", " + size : ""),
  };
  for (const std::string& form : forms) {
    if (static_cast<int>(form.size()) <= columns) return form;
  }
  // Where text gives up with an empty line, the summary is cut to fit. The max keeps a negative
  // width from becoming a huge length.
  return forms[3].substr(0, static_cast<std::size_t>(std::max(columns, 0)));
}

ProgressLine::Figures ProgressLine::figuresAt(std::uint64_t polls, double seconds) const {
  Figures f;
  f.done = polls;
  f.total = total_;
  f.framesPerSecond = seconds > 0 ? static_cast<double>(polls) / seconds : 0;
  if (recording_ != nullptr) {
    f.recording = true;
    const std::uint64_t written = recording_->bytesWritten();
    if (recording_->format() == RecordingFormat::Gif) {
      // 2,000,000 bytes after 10,000 of 100,000 frames foretell 20,000,000.
      f.written = written;
      // What a frame has cost so far, once there is enough to go by; the model before.
      f.expected =
          written > 0 && polls > 0
              ? static_cast<std::uint64_t>(static_cast<double>(written) /
                                           static_cast<double>(polls) * static_cast<double>(total_))
              : expectedRecordingBytes(RecordingFormat::Gif, total_, framesPerImage_);
    } else {
      // `written` stays unset for this format, so text shows just the estimate.
      f.expected = expectedRecordingBytes(RecordingFormat::Webp, total_, framesPerImage_);
    }
  }
  return f;
}

void ProgressLine::look(std::uint64_t polls) {
  const Clock::time_point now = Clock::now();
  // Returns before anything is measured or formatted, which keeps frequent calls cheap.
  if (now < nextDraw_) return;
  nextDraw_ = now + kRedrawInterval;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // One column short of the width: a character in the last one may wrap the line at once.
  const int columns = terminalColumns();
  const std::string text =
      ProgressLine::text(figuresAt(polls, seconds), (columns > 0 ? columns : 80) - 1);
  // Back to the line's start and the old line cleared, with the new one in a single write.
  const std::string line = "\r\033[K" + text;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  shown_ = true;
  everShown_ = true;
}

// Does nothing while no line is on the screen. everShown_ is left alone, so finish still knows
// that there was one.
void ProgressLine::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
  nextDraw_ = {};  // shown again at the next look
}

void ProgressLine::finish(std::uint64_t frames) {
  clear();
  if (!everShown_) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  std::optional<std::uint64_t> recorded;
  // A failed recording leaves its size out of the summary.
  if (recording_ != nullptr && !recording_->failed()) recorded = recording_->bytesWritten();
  const int columns = terminalColumns();
  const std::string line = summary(frames, seconds, recorded, (columns > 0 ? columns : 80) - 1);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // With both reset, a second finish prints nothing.
  total_ = 0;
  everShown_ = false;
}

}  // namespace host
