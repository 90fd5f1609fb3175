#include "drawing/block_transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/point_handover.h"
#include "drawing/detail/block_merge.h"
#include "drawing/detail/block_words_avx2.h"
#include "drawing/detail/block_words_avx512.h"
#include "drawing/detail/clip_box.h"
#include "drawing/detail/plane_words.h"
#include "errors/run_time_errors.h"
#include "numeric/rounding.h"
#include "platform/pc.h"

namespace drawing {
namespace {

namespace words = planeWords;
using platform::Vga;

constexpr std::size_t kHeaderBytes = 4;
constexpr int kRowBytes = Vga::kBytesPerPlaneRow;
constexpr int kSurfaceRows = Vga::kGraphicsRows;

const bool avx2Available = blockWordsAvx2::available();
const bool avx512Available = blockWordsAvx512::available();
BlockRowCode rowCode = avx512Available ? BlockRowCode::Avx512
                       : avx2Available ? BlockRowCode::Avx2
                                       : BlockRowCode::Pairs;

[[noreturn]] void fail(std::uint16_t code) {
  errors::raiseRunTimeError(code);
}

// The array's bytes from the start element on. A start element outside the storage is error
// 9; one just past its end leaves no bytes, and so does an array without storage.
std::span<std::uint8_t> bytesFromStartElement(const BlockArray& array) {
  if (array.storage.empty()) return {};
  if (array.startElement < 0) fail(errors::kSubscriptOutOfRange);
  const auto element = static_cast<std::size_t>(array.startElement);
  const std::size_t size = array.storage.size();
  std::size_t offset = 0;
  if (__builtin_mul_overflow(element, array.elementSize, &offset) || offset > size) {
    fail(errors::kSubscriptOutOfRange);
  }
  return array.storage.subspan(offset);
}

// A coordinate of a pending point as resolve makes it: the real rounded, the origin added,
// the low 16 bits kept; false where the rounding could overflow or leave 16 bits.
bool peekCoordinate(numeric::Single value, int origin, int& at) {
  if (!(value > -32768.0f && value < 32767.0f)) return false;
  at = static_cast<std::int16_t>(numeric::roundSingleToInt32(value) + origin);
  return true;
}

std::uint16_t readWord(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

void writeWord(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// 64 pixels of a plane row of the screen from pixel p on (p may lie off the row): bit 63 is
// pixel p. Pixels off the surface read as 0, and nothing outside the row is read.
std::uint64_t screenPixels(const std::uint8_t* row, int p) {
  const int byte = p >> 3;  // rounds down for pixels left of the screen
  const int shift = p & 7;
  std::uint64_t head;
  std::uint8_t next;
  if (p >= 0 && byte + 8 + (shift != 0 ? 1 : 0) <= kRowBytes) {
    head = words::load(row + byte);
    next = shift != 0 ? row[byte + 8] : 0;
  } else {
    const auto at = [row](int i) -> std::uint8_t { return i >= 0 && i < kRowBytes ? row[i] : 0; };
    head = 0;
    for (int i = 0; i < 8; ++i) head |= std::uint64_t{at(byte + i)} << (56 - 8 * i);
    next = at(byte + 8);
  }
  return shift == 0 ? head : (head << shift) | (next >> (8 - shift));
}

// One plane row of the screen, pixels left .. left + width - 1, into the image at `out`, the
// leftmost pixel in bit 7 of out[0] and the padding bits 0. `room` bytes of the image are
// left from `out` on; where a whole word fits, a whole word is stored, the bytes past this
// plane row being stored again by the next one.
void captureRow(const std::uint8_t* row, int left, int width, std::uint8_t* out,
                std::ptrdiff_t room) {
  const int bytes = (width + 7) / 8;
  for (int i = 0; i < bytes; i += 8) {
    std::uint64_t pixels = screenPixels(row, left + 8 * i);
    if (bytes - i <= 8) pixels &= words::pixelMask(0, width - 8 * i);  // the padding
    if (room - i >= 8) {
      words::store(out + i, pixels);
    } else {
      words::storePartial(out + i, pixels, std::min(8, bytes - i));
    }
  }
}

template <PutAction kAction>
std::uint64_t combine(std::uint64_t screen, std::uint64_t block) {
  if constexpr (kAction == PutAction::Or) return screen | block;
  if constexpr (kAction == PutAction::And) return screen & block;
  if constexpr (kAction == PutAction::CopyInverted) return ~block;
  if constexpr (kAction == PutAction::Copy) return block;
  if constexpr (kAction == PutAction::Xor) return screen ^ block;
}

// Where a block's plane rows lie against the screen's bytes: the same for every plane row.
struct RowShape {
  int shift;        // bit position of the left edge in its byte
  int firstByte;    // the screen byte of the left edge
  int lastPixel;    // x + width - 1
  int screenBytes;  // screen bytes the row touches
  int imageBytes;   // bytes of a plane row of the image

  RowShape(int x, int width)
      : shift(x & 7),
        firstByte(x >> 3),
        lastPixel(x + width - 1),
        screenBytes((lastPixel >> 3) - firstByte + 1),
        imageBytes((width + 7) / 8) {}

  // The rectangle's pixels in the screen word that starts `i` bytes after firstByte.
  std::uint64_t mask(int i) const {
    const int firstBit = i == 0 ? shift : 0;
    const int lastBit = std::min(63, lastPixel - 8 * (firstByte + i));
    return words::pixelMask(firstBit, lastBit - firstBit + 1);
  }
};

template <PutAction kAction>
std::uint64_t merged(std::uint64_t old, std::uint64_t bits, std::uint64_t mask) {
  return (old & ~mask) | (combine<kAction>(old, bits) & mask);
}

// Combine a plane row of the image (`in`, the leftmost pixel in bit 7 of in[0], `inRoom`
// bytes readable) with a plane row of the screen (`rowRoom` bytes of the picture from `row`
// on). The image bits are shifted to the screen's bit alignment a word at a time; the first
// and last words are masked so that the pixels around the rectangle keep their values.
template <PutAction kAction>
void drawRow(const RowShape& shape, std::uint8_t* row, std::ptrdiff_t rowRoom,
             const std::uint8_t* in, std::ptrdiff_t inRoom) {
  std::uint8_t* out = row + shape.firstByte;
  const std::ptrdiff_t outRoom = rowRoom - shape.firstByte;
  std::uint64_t carry = 0;  // image bits shifted out of the previous word
  for (int i = 0; i < shape.screenBytes; i += 8) {
    std::uint64_t image = 0;
    const int imageCount = std::min(8, shape.imageBytes - i);
    if (imageCount > 0) {
      image = inRoom - i >= 8 ? words::load(in + i) : words::loadPartial(in + i, imageCount);
    }
    const std::uint64_t bits = (image >> shape.shift) | carry;
    carry = shape.shift != 0 ? image << (64 - shape.shift) : 0;
    const std::uint64_t mask = shape.mask(i);
    if (outRoom - i >= 8) {
      words::store(out + i, merged<kAction>(words::load(out + i), bits, mask));
    } else {
      const int count = std::min(8, shape.screenBytes - i);
      const std::uint64_t old = words::loadPartial(out + i, count);
      words::storePartial(out + i, merged<kAction>(old, bits, mask), count);
    }
  }
}

// A block whose plane rows each fit one screen word, taken where `place` says. One load of the
// image per plane row gives both the bits that stay in their byte and those carried into the
// next; two planes go at a time. Only the image's last plane rows may lie too near the end of
// the array for a whole word to be read.
template <PutAction kAction>
void drawWordRows(words::WordPlace place, const std::uint8_t* in, const std::uint8_t* end, int y,
                  int width, int height) {
  const std::uint64_t mask = words::inByteOrder(words::pixelMask(place.shift, width));
  const words::ToScreenWord toScreen(place.shift, mask);
  const std::ptrdiff_t rowBytes = (width + 7) / 8;
  const std::ptrdiff_t lastLoadEnd = 3 * rowBytes + 8;  // from the row's first plane row
  const auto imageWords = [&](const std::uint8_t* first) {
    const std::uint8_t* const second = first + rowBytes;
    return end - in >= lastLoadEnd ? words::loadPair(first, second)
                                   : words::PlanePair{words::loadBytesBefore(first, end),
                                                      words::loadBytesBefore(second, end)};
  };
  auto& planes = platform::pc.vga.planes;
  int offset = y * kRowBytes + place.byte;
  for (int j = 0; j < height; ++j, offset += kRowBytes, in += 4 * rowBytes) {
    std::uint8_t* const out0 = planes[0].data() + offset;
    std::uint8_t* const out1 = planes[1].data() + offset;
    std::uint8_t* const out2 = planes[2].data() + offset;
    std::uint8_t* const out3 = planes[3].data() + offset;
    words::PlanePair low = words::loadPair(out0, out1);
    words::PlanePair high = words::loadPair(out2, out3);
    mergeWithin<kAction>(low, toScreen(imageWords(in)), mask);
    mergeWithin<kAction>(high, toScreen(imageWords(in + 2 * rowBytes)), mask);
    words::storePair(out0, out1, low);
    words::storePair(out2, out3, high);
  }
}

template <PutAction kAction>
void drawImage(const std::uint8_t* image, std::ptrdiff_t imageRoom, int x, int y, int width,
               int height) {
  const std::uint8_t* in = image + kHeaderBytes;
  const std::uint8_t* const end = image + imageRoom;
  // The program's 51-pixel block fits one screen word per plane row; the words always lie
  // within a plane and its guard bytes.
  const words::WordPlace place = words::wordPlace(x, width);
  if (place.shift + width <= 64) {
    if (rowCode == BlockRowCode::Avx512) {
      return blockWordsAvx512::draw(kAction, x, in, y, width, height);
    }
    if (rowCode == BlockRowCode::Avx2) {
      return blockWordsAvx2::draw(kAction, x, in, end, y, width, height);
    }
    return drawWordRows<kAction>(place, in, end, y, width, height);
  }
  const RowShape shape(x, width);
  for (int j = 0; j < height; ++j) {
    const int offset = (y + j) * kRowBytes;
    for (int k = 0; k < 4; ++k, in += shape.imageBytes) {
      drawRow<kAction>(shape, platform::pc.vga.planes[k].data() + offset, Vga::kPlaneBytes - offset,
                       in, end - in);
    }
  }
}

// A rectangle on the screen whose plane rows each fit one screen word, taken where `place`
// says, two planes at a time. The bytes a word stores past its plane row are stored again by
// the next; nothing is stored past the image.
void captureWordRows(words::WordPlace place, std::uint8_t* out, const std::uint8_t* end, int top,
                     int width, int height) {
  const std::ptrdiff_t rowBytes = (width + 7) / 8;
  const std::ptrdiff_t lastStoreEnd = 3 * rowBytes + 8;  // from the row's first plane row
  const words::FromScreenWord fromScreen(place.shift,
                                         words::inByteOrder(words::pixelMask(0, width)));
  const auto& planes = platform::pc.vga.planes;
  int offset = top * kRowBytes + place.byte;
  for (int j = 0; j < height; ++j, offset += kRowBytes, out += 4 * rowBytes) {
    const words::PlanePair low =
        fromScreen(words::loadPair(planes[0].data() + offset, planes[1].data() + offset));
    const words::PlanePair high =
        fromScreen(words::loadPair(planes[2].data() + offset, planes[3].data() + offset));
    if (end - out >= lastStoreEnd) {
      words::storePair(out, out + rowBytes, low);
      words::storePair(out + 2 * rowBytes, out + 3 * rowBytes, high);
    } else {
      words::storeBytesBefore(out, low[0], end);
      words::storeBytesBefore(out + rowBytes, low[1], end);
      words::storeBytesBefore(out + 2 * rowBytes, high[0], end);
      words::storeBytesBefore(out + 3 * rowBytes, high[1], end);
    }
  }
}

}  // namespace

std::uint64_t blockImageBytes(std::uint32_t width, std::uint32_t height) {
  return 4 + std::uint64_t{height} * 4 * ((std::uint64_t{width} + 7) / 8);
}

BlockRowCode blockRowCode() {
  return rowCode;
}

bool chooseBlockRowCode(BlockRowCode code) {
  if (code == BlockRowCode::Avx2 && !avx2Available) return false;
  if (code == BlockRowCode::Avx512 && !avx512Available) return false;
  rowCode = code;
  return true;
}

void getBlock(const BlockArray& array) {
  const display::ResolvedPoint first = display::resolveFirstPoint();
  const display::ResolvedPoint second = display::resolveSecondPoint();
  const int left = std::min(first.x, second.x);
  const int top = std::min(first.y, second.y);
  const int width = std::abs(second.x - first.x) + 1;
  const int height = std::abs(second.y - first.y) + 1;

  const std::span<std::uint8_t> bytes = bytesFromStartElement(array);
  const std::uint64_t required = blockImageBytes(width, height);
  if (bytes.size() < required) fail(errors::kIllegalFunctionCall);

  std::uint8_t* const image = bytes.data();
  writeWord(image, static_cast<std::uint32_t>(width));  // one bit per pixel in each plane
  writeWord(image + 2, static_cast<std::uint32_t>(height));
  const std::uint8_t* const end = image + required;
  std::uint8_t* out = image + kHeaderBytes;
  // The program's 51-pixel block lies on the screen and fits one screen word per plane row.
  if (left >= 0 && top >= 0 && left + width <= kRowBytes * 8 && top + height <= kSurfaceRows) {
    const words::WordPlace place = words::wordPlace(left, width);
    if (place.shift + width <= 64) {
      if (rowCode == BlockRowCode::Avx512) {
        return blockWordsAvx512::capture(place, out, top, width, height);
      }
      if (rowCode == BlockRowCode::Avx2) {
        return blockWordsAvx2::capture(place, out, end, top, width, height);
      }
      return captureWordRows(place, out, end, top, width, height);
    }
  }
  const int rowBytes = (width + 7) / 8;
  for (int j = 0; j < height; ++j) {
    const int y = top + j;
    for (int k = 0; k < 4; ++k, out += rowBytes) {
      if (y < 0 || y >= kSurfaceRows) {
        std::memset(out, 0, static_cast<std::size_t>(rowBytes));  // a row off the screen
      } else {
        captureRow(platform::pc.vga.planes[k].data() + y * kRowBytes, left, width, out, end - out);
      }
    }
  }
}

namespace {

// Where an absolute point pending as two reals will resolve, if it does without fail: each
// real rounds within 16 bits (far wider than any screen, and no overflow to raise).
bool peekPoint(const display::PendingPoint& point, int& x, int& y) {
  constexpr std::uint8_t kReals = display::PendingPoint::kXReal | display::PendingPoint::kYReal;
  return point.flags == kReals && peekCoordinate(point.realX, display::state.viewport.xOrigin, x) &&
         peekCoordinate(point.realY, display::state.viewport.yOrigin, y);
}

}  // namespace

bool moveBlock(const BlockArray& array, numeric::Single targetX, numeric::Single targetY,
               PutAction action) {
  if (!avx2Available || rowCode == BlockRowCode::Pairs || action > PutAction::Xor) return false;
  if (display::state.mode == nullptr || !display::state.mode->graphics) return false;
  int x1, y1, x2, y2, x, y;
  const display::PendingPoint target{display::PendingPoint::kXReal | display::PendingPoint::kYReal,
                                     targetX, targetY};
  if (!peekPoint(display::state.firstPoint, x1, y1) ||
      !peekPoint(display::state.secondPoint, x2, y2) || !peekPoint(target, x, y)) {
    return false;
  }
  const int left = std::min(x1, x2);
  const int top = std::min(y1, y2);
  const int width = std::abs(x2 - x1) + 1;
  const int height = std::abs(y2 - y1) + 1;
  if (width < blockWordsAvx2::kLeastMoveWidth || width > 64) return false;
  if (left < 0 || top < 0 || left + width > kRowBytes * 8 || top + height > kSurfaceRows) {
    return false;
  }
  const words::WordPlace source = words::wordPlace(left, width);
  if (source.shift + width > 64 || words::wordPlace(x, width).shift + width > 64) return false;
  const ClipBox clip = viewportClip();
  if (x < 0 || y < 0 || !clip.contains(x + width - 1, y + height - 1)) return false;
  // The array's bytes from the start element, as bytesFromStartElement finds them, without
  // raising anything.
  if (array.storage.empty() || array.startElement < 0) return false;
  std::size_t offset = 0;
  if (__builtin_mul_overflow(static_cast<std::size_t>(array.startElement), array.elementSize,
                             &offset) ||
      offset > array.storage.size()) {
    return false;
  }
  const std::uint64_t required = blockImageBytes(width, height);
  if (array.storage.size() - offset < required + blockWordsAvx2::kMoveSpareBytes) return false;

  // Nothing can fail now. The calls would resolve both points, set the target as the first and
  // resolve it: the cursor ends there.
  display::setFirstPoint(targetX, targetY);
  display::takeResolvedPoints({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
  std::uint8_t* const image = array.storage.data() + offset;
  platform::pc.vga.noteDrawn(x, y, x + width - 1, y + height - 1);
  blockWordsAvx2::move(action, source, top, x, y, image + kHeaderBytes, width, height);
  writeWord(image, static_cast<std::uint32_t>(width));
  writeWord(image + 2, static_cast<std::uint32_t>(height));
  return true;
}

void putBlock(const BlockArray& array, PutAction action) {
  const display::ResolvedPoint corner = display::resolveFirstPoint();
  const std::span<std::uint8_t> bytes = bytesFromStartElement(array);
  if (bytes.size() < kHeaderBytes) fail(errors::kIllegalFunctionCall);
  const auto widthWord = static_cast<std::int16_t>(readWord(bytes.data()));
  const int height = readWord(bytes.data() + 2);
  // The width in pixels is the word over the bits per pixel of a plane, which -32768 overflows.
  if (widthWord == -32768) fail(errors::kOverflow);
  const int width = widthWord;

  const ClipBox clip = viewportClip();
  const int x = corner.x;
  const int y = corner.y;
  const bool fits =
      width >= 1 && height >= 1 && x >= 0 && y >= 0 && clip.contains(x + width - 1, y + height - 1);
  if (!fits || action > PutAction::Xor) fail(errors::kIllegalFunctionCall);
  // An image that runs past the end of the array is refused before anything is drawn.
  if (bytes.size() < blockImageBytes(width, height)) fail(errors::kIllegalFunctionCall);

  platform::pc.vga.noteDrawn(x, y, x + width - 1, y + height - 1);
  const auto room = static_cast<std::ptrdiff_t>(bytes.size());
  switch (action) {
    case PutAction::Or:
      drawImage<PutAction::Or>(bytes.data(), room, x, y, width, height);
      break;
    case PutAction::And:
      drawImage<PutAction::And>(bytes.data(), room, x, y, width, height);
      break;
    case PutAction::CopyInverted:
      drawImage<PutAction::CopyInverted>(bytes.data(), room, x, y, width, height);
      break;
    case PutAction::Copy:
      drawImage<PutAction::Copy>(bytes.data(), room, x, y, width, height);
      break;
    case PutAction::Xor:
      drawImage<PutAction::Xor>(bytes.data(), room, x, y, width, height);
      break;
  }
}

}  // namespace drawing
