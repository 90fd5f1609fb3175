#include "host/recording/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "host/recording/gif_lzw.h"

namespace host {
namespace {

constexpr int kLargestSubBlock = 255;
constexpr std::size_t kBytesHeld = std::size_t{256} << 10;

}  // namespace

GifWriter::~GifWriter() {
  abandon();
}

void GifWriter::abandon() {
  stream_ = nullptr;
  held_.clear();
  if (gif_ == nullptr) return;
  int ignored = 0;
  EGifCloseFile(gif_, &ignored);  // frees the library's state; what it writes goes nowhere
  gif_ = nullptr;
}

int GifWriter::write(GifFileType* gif, const std::uint8_t* bytes, int count) {
  auto* self = static_cast<GifWriter*>(gif->UserData);
  if (self->stream_ == nullptr || self->writeError_ != 0) return 0;
  // Called from the library's C code, which no exception may pass through.
  try {
    self->held_.insert(self->held_.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    self->writeError_ = ENOMEM;
    return 0;
  }
  if (self->held_.size() >= kBytesHeld) self->writeHeld();
  return self->writeError_ == 0 ? count : 0;
}

void GifWriter::writeHeld() {
  if (stream_ == nullptr || writeError_ != 0 || held_.empty()) return;
  errno = 0;
  if (std::fwrite(held_.data(), 1, held_.size(), stream_) != held_.size()) {
    writeError_ = errno != 0 ? errno : EIO;
  }
  held_.clear();
}

std::string GifWriter::failure(int giflibError) const {
  if (writeError_ != 0) return std::strerror(writeError_);
  const char* text = GifErrorString(giflibError);
  return text != nullptr ? text : "the GIF library failed";
}

std::string GifWriter::begin(std::FILE* stream, int width, int height,
                             const std::array<Rgb8, 16>& colours) {
  stream_ = stream;
  int error = 0;
  gif_ = EGifOpen(this, write, &error);
  if (gif_ == nullptr) return failure(error);
  EGifSetGifVersion(gif_, true);  // for the extensions: the delays, transparency, looping
  GifColorType table[16];
  for (int i = 0; i < 16; ++i) table[i] = {colours[i].red, colours[i].green, colours[i].blue};
  ColorMapObject* map = GifMakeMapObject(16, table);
  if (map == nullptr) return failure(E_GIF_ERR_NOT_ENOUGH_MEM);
  const bool described = EGifPutScreenDesc(gif_, width, height, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  if (!described) return failure(gif_->Error);
  // Play for ever: the application extension that players read as a loop count, 0.
  static const std::uint8_t kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                              'P', 'E', '2', '.', '0'};
  static const std::uint8_t kLoopForEver[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif_, sizeof kApplication, kApplication) != GIF_OK ||
      EGifPutExtensionBlock(gif_, sizeof kLoopForEver, kLoopForEver) != GIF_OK ||
      EGifPutExtensionTrailer(gif_) != GIF_OK) {
    return failure(gif_->Error);
  }
  return "";
}

std::string GifWriter::add(const EncodedImage& image, int delayCentiseconds) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // the next image is drawn over this one
  control.UserInputFlag = false;
  control.DelayTime = delayCentiseconds;
  control.TransparentColor = image.transparent >= 0 ? image.transparent : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK ||
      EGifPutImageDesc(gif_, image.left, image.top, image.width, image.height, false, nullptr) !=
          GIF_OK) {
    return failure(gif_->Error);
  }
  // The code stream in sub-blocks, each led by its length, as the library passes them on.
  GifByteType block[1 + kLargestSubBlock];
  bool first = true;
  for (std::size_t at = 0; at < image.codes.size(); at += kLargestSubBlock) {
    const std::size_t length = std::min<std::size_t>(kLargestSubBlock, image.codes.size() - at);
    block[0] = static_cast<GifByteType>(length);
    std::memcpy(block + 1, image.codes.data() + at, length);
    const int result = first ? EGifPutCode(gif_, GifLzwCompressor::kMinimumCodeSize, block)
                             : EGifPutCodeNext(gif_, block);
    if (result != GIF_OK) return failure(gif_->Error);
    first = false;
  }
  if (EGifPutCodeNext(gif_, nullptr) != GIF_OK) return failure(gif_->Error);
  return "";
}

std::string GifWriter::end() {
  int error = 0;
  const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
  gif_ = nullptr;
  writeHeld();
  if (!closed || writeError_ != 0) return failure(error);
  return "";
}

}  // namespace host
