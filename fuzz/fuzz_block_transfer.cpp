// getBlock and putBlock with any corners, arrays, start elements, header words and actions
// over a random screen, each step checked against a plain per-pixel model of the rules: the
// error raised (and then the screen and the array as they were), the image written, the
// pixels drawn, nothing else touched, and the graphics cursor where the rules put it. Round
// trips (get, then put with Copy at the same place; Xor twice) must leave the screen as it was.
// The move in one pass must do what the two calls do, or nothing. Each input runs with the row
// code it picks.
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "block_model.h"
#include "display/point_handover.h"
#include "display/raster_surface.h"
#include "display/screen_mode.h"
#include "drawing/block_transfer.h"
#include "errors/run_time_errors.h"
#include "fuzzing.h"
#include "numeric/string_value.h"

namespace {

using drawing::PutAction;
using fuzzing::Input;
using fuzzing::ModelPoint;
using fuzzing::Planes;
using fuzzing::Point;
using fuzzing::point;
using fuzzing::require;
using fuzzing::resolveModel;
using testing_support::blockImageBytes;

struct Array {
  std::vector<std::uint8_t> bytes;
  std::size_t elementSize = 1;
};

// The model of the start element: error 9 outside the storage, the bytes available otherwise
// (none for an array without storage).
struct Available {
  int error = 0;
  std::size_t offset = 0, count = 0;
};
Available available(const Array& array, std::int64_t startElement) {
  if (array.bytes.empty()) return {};
  if (startElement < 0) return {errors::kSubscriptOutOfRange};
  const auto offset = static_cast<std::uint64_t>(startElement) * array.elementSize;
  if (offset > array.bytes.size()) return {errors::kSubscriptOutOfRange};
  return {0, static_cast<std::size_t>(offset), array.bytes.size() - offset};
}

// The whole model of one getBlock: the error it raises, or the image written into `array`.
int modelGet(const Planes& screen, Array& array, std::int64_t start, const ModelPoint& a,
             const ModelPoint& b) {
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int width = std::abs(a.x - b.x) + 1, height = std::abs(a.y - b.y) + 1;
  const Available room = available(array, start);
  if (room.error != 0) return room.error;
  const std::uint64_t required = blockImageBytes(width, height);
  if (room.count < required) return errors::kIllegalFunctionCall;
  testing_support::writeBlockImage(screen, left, top, width, height,
                                   array.bytes.data() + room.offset);
  return 0;
}

// The whole model of one putBlock: the error, or the pixels drawn into `screen`.
int modelPut(Planes& screen, const Array& array, std::int64_t start, const ModelPoint& at,
             int action) {
  const Available room = available(array, start);
  if (room.error != 0) return room.error;
  // The header is read only when it lies in the array; past the end the image is refused.
  if (room.count < 4) return errors::kIllegalFunctionCall;
  const std::uint8_t* image = array.bytes.data() + room.offset;
  const auto widthWord = static_cast<std::int16_t>(image[0] | (image[1] << 8));
  const int height = image[2] | (image[3] << 8);
  if (widthWord == -32768) return errors::kOverflow;
  const int width = widthWord;
  const fuzzing::Box clip = fuzzing::viewportBox();
  const int farX = at.x + width - 1, farY = at.y + height - 1;
  const bool fits = width >= 1 && height >= 1 && at.x >= 0 && at.y >= 0 && clip.xMin <= farX &&
                    farX <= clip.xMax && clip.yMin <= farY && farY <= clip.yMax;
  if (!fits || action > 4) return errors::kIllegalFunctionCall;
  if (room.count < blockImageBytes(width, height)) return errors::kIllegalFunctionCall;
  testing_support::putBlockImage(screen, image, at.x, at.y, action);
  return 0;
}

drawing::BlockArray blockArray(Array& array, std::int64_t start) {
  return drawing::BlockArray{array.bytes, array.elementSize, static_cast<std::ptrdiff_t>(start)};
}

// What one operation is checked against.
struct Machine {
  Planes screen;  // the model's picture, kept in step with the real one
  Array array;
};

// The screen as the last operation left it; the guard bytes past the picture stay 0.
void requireScreen(const Planes& expected, const char* rule) {
  require(fuzzing::aftermath().planes == expected, rule);
}

void requireCursor(int x, int y, const char* rule) {
  const display::GraphicsCursor c = fuzzing::aftermath().display.graphicsCursor;
  require(c.x == static_cast<std::int16_t>(x) && c.y == static_cast<std::int16_t>(y), rule);
}

std::int64_t startElement(Input& in, const Array& array) {
  switch (in.below(8)) {
    case 0:
      return in.take<std::int16_t>();
    case 1:
      return static_cast<std::int64_t>(array.bytes.size() / array.elementSize) - in.below(4) + 1;
    case 2:
      return in.below(64);
    default:
      return 0;
  }
}

// Each step returns the error raised: after one the machine has ended.
int getStep(Machine& m, Input& in) {
  const Point a = point(in, -8, 647, -8, 487);
  const Point b = point(in, -8, 647, -8, 487);
  const std::int64_t start = startElement(in, m.array);
  const display::GraphicsCursor before = display::state.graphicsCursor;
  const ModelPoint ma = resolveModel(a);
  const ModelPoint mb = resolveModel(b);
  Array expected = m.array;
  int error = errors::kOverflow;
  if (!ma.overflow && !mb.overflow) error = modelGet(m.screen, expected, start, ma, mb);

  fuzzing::handFirst(a);
  fuzzing::handSecond(b);
  const int got = fuzzing::runKeeping([&] { drawing::getBlock(blockArray(m.array, start)); });
  require(got == error, "getBlock raises the error the rules give");
  require(m.array.bytes == expected.bytes,
          "getBlock writes the image and nothing else, or nothing when it fails");
  requireScreen(m.screen, "getBlock leaves the screen as it was");
  // The cursor follows each corner as it is resolved.
  if (ma.overflow) {
    requireCursor(before.x, before.y, "a corner that cannot be converted leaves the cursor");
  } else if (mb.overflow) {
    requireCursor(ma.x, ma.y, "the cursor stands at the first corner");
  } else {
    requireCursor(mb.x, mb.y, "after getBlock the cursor stands at the second corner");
  }
  return got;
}

int putStep(Machine& m, Input& in) {
  const Point at = point(in, -8, 647, -8, 487);
  const std::int64_t start = startElement(in, m.array);
  const int action = in.below(16) < 14 ? in.below(5) : in.below(256);
  const display::GraphicsCursor before = display::state.graphicsCursor;
  const ModelPoint mat = resolveModel(at);
  Planes& expected = m.screen;  // the model draws only when it raises nothing
  int error = errors::kOverflow;
  if (!mat.overflow) error = modelPut(expected, m.array, start, mat, action);

  fuzzing::handFirst(at);
  const Array arrayBefore = m.array;
  const int got = fuzzing::runKeeping(
      [&] { drawing::putBlock(blockArray(m.array, start), static_cast<PutAction>(action)); });
  require(got == error, "putBlock raises the error the rules give");
  requireScreen(expected, "putBlock draws the block as the action says and nothing else");
  require(m.array.bytes == arrayBefore.bytes, "putBlock leaves the array as it was");
  if (mat.overflow) {
    requireCursor(before.x, before.y, "a point that cannot be converted leaves the cursor");
  } else {
    requireCursor(mat.x, mat.y, "after putBlock the cursor stands at the top-left point");
  }
  return got;
}

// Header words written straight into the array, so that put meets every width and height.
int headerStep(Machine& m, Input& in) {
  if (m.array.bytes.size() < 4) return 0;
  const std::size_t offset = in.below(4) == 0 ? in.below(65536) % (m.array.bytes.size() - 3) : 0;
  static constexpr std::uint16_t kWords[] = {0,   1,   2,      7,      8,      9,     51,
                                             63,  64,  65,     639,    640,    641,   479,
                                             480, 481, 0x7FFF, 0x8000, 0x8001, 0xFFFF};
  for (int w = 0; w < 2; ++w) {
    const std::uint16_t word = in.flag() ? kWords[in.below(20)] : in.take<std::uint16_t>();
    m.array.bytes[offset + 2 * w] = static_cast<std::uint8_t>(word);
    m.array.bytes[offset + 2 * w + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  return 0;
}

// A rectangle on the screen, captured and drawn back with Copy at its top-left corner, or any
// image drawn twice with Xor: the screen is as it was.
int roundTripStep(Machine& m, Input& in) {
  const int left = in.below(640), top = in.below(480);
  const int right = in.between(left, 639), bottom = in.between(top, 479);
  Array image;
  image.elementSize = 1;
  image.bytes.assign(blockImageBytes(right - left + 1, bottom - top + 1) + in.below(16), 0xA5);
  const bool swapped = in.flag();
  display::setFirstPointIntegers(static_cast<std::int16_t>(swapped ? right : left),
                                 static_cast<std::int16_t>(swapped ? bottom : top));
  display::setSecondPointIntegers(static_cast<std::int16_t>(swapped ? left : right),
                                  static_cast<std::int16_t>(swapped ? top : bottom));
  const int got = fuzzing::runKeeping([&] { drawing::getBlock(blockArray(image, 0)); });
  require(got == 0, "a rectangle on the screen is captured into an array that holds it");
  const int action = in.flag() ? 3 : 4;  // Copy once, or Xor twice
  int put = 0;
  for (int times = action == 3 ? 1 : 2; times > 0 && put == 0; --times) {
    display::setFirstPointIntegers(static_cast<std::int16_t>(left), static_cast<std::int16_t>(top));
    put = fuzzing::runKeeping(
        [&] { drawing::putBlock(blockArray(image, 0), static_cast<PutAction>(action)); });
    require(put == 0 || put == errors::kIllegalFunctionCall,
            "the captured block fits unless the viewport is smaller than the screen");
  }
  requireScreen(m.screen, "get then put with Copy, or put with Xor twice, restores the screen");
  return put;
}

// The block captured and drawn further on in one pass, where the drawing takes it: the same
// image, picture and cursor as getBlock, then the target as first point, then putBlock. Where
// it declines, nothing has changed. Mostly the program's kind of rectangle, near its target.
int moveStep(Machine& m, Input& in) {
  const auto real = [](float x, float y) { return Point{true, 0, 0, x, y}; };
  const float left = fuzzing::realCoordinate(in, -8, 600);
  const float top = fuzzing::realCoordinate(in, -8, 440);
  const Point a = in.below(8) == 0 ? point(in, -8, 647, -8, 487) : real(left, top);
  const Point b = in.below(8) == 0 ? point(in, -8, 647, -8, 487)
                                   : real(left + static_cast<float>(in.between(36, 68)),
                                          top + static_cast<float>(in.between(0, 60)));
  const float targetX = in.below(8) == 0 ? fuzzing::realCoordinate(in, -8, 647)
                                         : left + static_cast<float>(in.between(-70, 70));
  const float targetY = in.below(8) == 0 ? fuzzing::realCoordinate(in, -8, 487)
                                         : top + static_cast<float>(in.between(-70, 70));
  const std::int64_t start = in.below(4) == 0 ? startElement(in, m.array) : 0;
  const int action = in.below(4) != 0 ? 3 : in.below(8) < 7 ? in.below(5) : in.below(256);
  const ModelPoint ma = resolveModel(a), mb = resolveModel(b);
  const ModelPoint mt = resolveModel(real(targetX, targetY));
  const display::GraphicsCursor before = display::state.graphicsCursor;

  fuzzing::handFirst(a);
  fuzzing::handSecond(b);
  const Array arrayBefore = m.array;
  bool moved = false;
  const int got = fuzzing::runKeeping([&] {
    moved = drawing::moveBlock(blockArray(m.array, start), targetX, targetY,
                               static_cast<PutAction>(action));
  });
  require(got == 0, "moveBlock raises nothing: what could fail is left to the two calls");
  if (!moved) {
    require(m.array.bytes == arrayBefore.bytes, "a move declined leaves the array");
    requireScreen(m.screen, "a move declined leaves the screen");
    requireCursor(before.x, before.y, "a move declined leaves the cursor");
    return 0;
  }
  require(!ma.overflow && !mb.overflow && !mt.overflow, "a move takes only points that resolve");
  Array expected = m.array;
  expected.bytes = arrayBefore.bytes;
  require(modelGet(m.screen, expected, start, ma, mb) == 0, "a move takes only what get takes");
  require(modelPut(m.screen, expected, start, mt, action) == 0,
          "a move draws only what put draws");
  require(m.array.bytes == expected.bytes, "a move leaves the image that getBlock writes");
  requireScreen(m.screen, "a move draws what getBlock and then putBlock draw");
  requireCursor(mt.x, mt.y, "after a move the cursor stands at the target");
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  testing_support::powerOnReportingToStream(testing_support::freshQuietHost());
  numeric::setUpStringStorage(testing_support::kFullStringStorage);
  const std::uint8_t setup = in.byte();
  // Every row code the processor has meets the same inputs; one it lacks falls back to the
  // code every processor has.
  if (!drawing::chooseBlockRowCode(static_cast<drawing::BlockRowCode>(in.below(3)))) {
    drawing::chooseBlockRowCode(drawing::BlockRowCode::Pairs);
  }
  const bool textScreen = setup == 0xFF;  // every point then raises error 5 once resolved
  if (!textScreen) display::setScreenMode(display::ArgumentList{12});

  static Machine m;
  fuzzing::Noise noise(in.take<std::uint32_t>());
  for (auto& plane : platform::pc.vga.planes) {
    fuzzing::fillWithNoise(noise, plane.data(), platform::Vga::kPlaneBytes);
  }
  if (setup & 2) {
    // A smaller viewport: putBlock then refuses far corners outside it.
    display::Viewport& v = display::state.viewport;
    v.xMin = static_cast<std::int16_t>(in.below(640));
    v.xMax = static_cast<std::int16_t>(in.between(v.xMin, 639));
    v.yMin = static_cast<std::int16_t>(in.below(480));
    v.yMax = static_cast<std::int16_t>(in.between(v.yMin, 479));
    if (setup & 4) {
      v.xOrigin = static_cast<std::int16_t>(in.between(-20, 20));
      v.yOrigin = static_cast<std::int16_t>(in.between(-20, 20));
    }
  }
  m.screen = platform::pc.vga.planes;

  static constexpr std::size_t kElementSizes[] = {1, 2, 4, 8};
  m.array.elementSize = kElementSizes[in.below(4)];
  std::size_t bytes = 0;
  switch (in.below(4)) {
    case 0:
      bytes = in.below(64);
      break;
    case 1:
      bytes = in.below(4096);
      break;
    case 2:
      bytes = in.below(65536);
      break;
    default:
      bytes = 153604 + in.below(4096);  // a whole screen fits
      break;
  }
  m.array.bytes.resize(bytes / m.array.elementSize * m.array.elementSize);
  fuzzing::fillWithNoise(noise, m.array.bytes.data(), m.array.bytes.size());

  for (int step = 0; step < 8 && !in.empty(); ++step) {
    if (textScreen) {
      const int got = fuzzing::runKeeping([&] {
        display::setFirstPointIntegers(1, 1);
        drawing::putBlock(blockArray(m.array, 0), PutAction::Copy);
      });
      require(got == errors::kIllegalFunctionCall, "no block is drawn on the text screen");
      requireScreen(m.screen, "a refused block leaves the screen");
      return 0;
    }
    int error = 0;
    switch (in.below(6)) {
      case 0:
        error = getStep(m, in);
        break;
      case 1:
        error = putStep(m, in);
        break;
      case 2:
        error = headerStep(m, in);
        break;
      case 3:
        error = roundTripStep(m, in);
        break;
      case 4:
        error = moveStep(m, in);
        break;
      default:
        error = getStep(m, in);
        if (error == 0) error = putStep(m, in);
        break;
    }
    if (error != 0) break;
  }
  return 0;
}
