/*
 * Builds one line of text in the caller's buffer. Each helper writes at the position it is given
 * and returns the one after its last character, so the fields chain; no terminating zero is
 * written, and only the returned length marks the end.
 */
#include "host/output/trace_line.h"

#include <cstdint>
#include <cstring>

namespace host {
namespace {

char* hex8(char* out, float value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint32_t bits = 0;
  // Copies the bits rather than converting the value, so nothing is rounded: 1.0f gives 3f800000.
  std::memcpy(&bits, &value, 4);
  for (int i = 7; i >= 0; --i) {
    out[i] = kDigits[bits & 15];
    bits >>= 4;
  }
  return out + 8;
}

char* decimal(char* out, std::int64_t value) {
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  char digits[24];
  int n = 0;
  do {
    // Digits come lowest first, 120 as 0, 2, 1, and are then copied out in reverse.
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

}  // namespace

std::size_t formatTraceLine(const smear::FrameRecord& r, char (&line)[kTraceLineCapacity]) {
  char* p = decimal(line, static_cast<std::int64_t>(r.frame));
  const float reals[] = {r.phase[0], r.phase[1], r.phase[2],  r.phase[3], r.ampY,    r.ampX,
                         r.blobX,    r.blobY,    r.blobColor, r.radius,   r.targetX, r.targetY};
  for (float v : reals) {
    *p++ = '\t';
    p = hex8(p, v);
  }
  const int integers[] = {r.color,      r.r,           r.blockLeft, r.blockTop,
                          r.blockWidth, r.blockHeight, r.drawX,     r.drawY};
  for (int v : integers) {
    *p++ = '\t';
    p = decimal(p, v);
  }
  *p++ = '\n';
  return static_cast<std::size_t>(p - line);
}

}  // namespace host
