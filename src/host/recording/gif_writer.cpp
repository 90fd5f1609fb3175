/*
 * Assembles an animated GIF byte by byte and passes it to a stdio stream in large pieces. begin()
 * must come first, then add() for each image in display order, then end(), which hands over what
 * is still held. The bytes all go through put(), which gathers them in held_ until writeHeld()
 * empties it. The first failed write is kept in writeError_, turns later puts into no-ops and is
 * reported by the calls that follow, until begin() clears it.
 */
#include "host/recording/gif_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

constexpr std::size_t kLargestSubBlock = 255;
constexpr std::size_t kBytesHeld = std::size_t{256} << 10;

constexpr std::uint8_t kExtension = 0x21, kImageSeparator = 0x2C, kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControl = 0xF9, kApplication = 0xFF;
// The screen descriptor's flags: a global colour table of 16 (2 to the power 3 + 1), colours
// of 8 bits.
constexpr std::uint8_t kGlobalTableOf16 = 0x80 | 0x70 | 0x03;
// The graphic control's flags: the next image is drawn over this one; and a transparent index.
constexpr std::uint8_t kDrawnOver = 1 << 2, kHasTransparent = 1;

}  // namespace

void GifWriter::abandon() {
  // With no stream, put() drops whatever it is given, so a later add() or end() writes nothing.
  stream_ = nullptr;
  held_.clear();
}

void GifWriter::put(const std::uint8_t* bytes, std::size_t count) {
  if (stream_ == nullptr || writeError_ != 0) return;
  held_.insert(held_.end(), bytes, bytes + count);
  bytes_ += count;
  if (held_.size() >= kBytesHeld) writeHeld();
}

void GifWriter::put16(int value) {
  // Low byte first, as GIF stores its numbers: 640 (0x0280) goes out as 0x80, 0x02.
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value),
                                static_cast<std::uint8_t>(value >> 8)};
  put(bytes, 2);
}

std::string GifWriter::writeHeld() {
  if (stream_ != nullptr && writeError_ == 0 && !held_.empty()) {
    // fwrite need not set errno when it falls short, so errno is cleared first and EIO stands in:
    // writeError_ must not stay 0 after a failure.
    errno = 0;
    if (std::fwrite(held_.data(), 1, held_.size(), stream_) != held_.size()) {
      writeError_ = errno != 0 ? errno : EIO;
    }
  }
  held_.clear();
  return writeError_ != 0 ? std::strerror(writeError_) : "";
}

std::string GifWriter::begin(std::FILE* stream, int width, int height,
                             const std::array<Rgb8, 16>& colours) {
  stream_ = stream;
  bytes_ = 0;
  writeError_ = 0;
  static const std::uint8_t kSignature[] = {'G', 'I', 'F', '8', '9', 'a'};
  put(kSignature, sizeof kSignature);
  put16(width);
  put16(height);
  const std::uint8_t screen[] = {kGlobalTableOf16, 0, 0};  // background 0, square pixels
  put(screen, sizeof screen);
  for (const Rgb8& c : colours) {
    const std::uint8_t rgb[] = {c.red, c.green, c.blue};
    put(rgb, sizeof rgb);
  }
  // Play for ever: the application extension that players read as a loop count, 0.
  static const std::uint8_t kLoopForEver[] = {
      kExtension, kApplication, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
      'E',        '2',          '.', '0', 3,   1,   0,   0,   0};
  put(kLoopForEver, sizeof kLoopForEver);
  return writeError_ != 0 ? std::strerror(writeError_) : "";
}

std::string GifWriter::add(const EncodedImage& image, int delayCentiseconds) {
  const bool transparent = image.transparent >= 0;
  const std::uint8_t control[] = {
      kExtension,
      kGraphicControl,
      4,
      static_cast<std::uint8_t>(kDrawnOver | (transparent ? kHasTransparent : 0)),
      static_cast<std::uint8_t>(delayCentiseconds),
      static_cast<std::uint8_t>(delayCentiseconds >> 8),
      static_cast<std::uint8_t>(transparent ? image.transparent : 0),
      0};
  put(control, sizeof control);
  put(&kImageSeparator, 1);
  put16(image.left);
  put16(image.top);
  put16(image.width);
  put16(image.height);
  // Flags of 0: the image brings no colour table of its own, so its indices refer to the global
  // one.
  const std::uint8_t flagsAndCodeSize[] = {0, static_cast<std::uint8_t>(image.codeSize)};
  put(flagsAndCodeSize, sizeof flagsAndCodeSize);
  // The code stream in sub-blocks, each led by its length, and an empty one to end it.
  for (std::size_t at = 0; at < image.codes.size(); at += kLargestSubBlock) {
    // 600 bytes of codes go out as blocks of 255, 255 and 90; the cap keeps each length within its
    // one byte.
    const auto length =
        static_cast<std::uint8_t>(std::min(kLargestSubBlock, image.codes.size() - at));
    put(&length, 1);
    put(image.codes.data() + at, length);
  }
  const std::uint8_t blockEnd = 0;
  put(&blockEnd, 1);
  return writeError_ != 0 ? std::strerror(writeError_) : "";
}

std::string GifWriter::end() {
  put(&kTrailer, 1);
  // A failure to write the last held bytes shows only here, as add() may merely have gathered
  // them.
  const std::string failure = writeHeld();
  stream_ = nullptr;
  return failure;
}

}  // namespace host
