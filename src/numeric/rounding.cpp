#include "numeric/rounding.h"

#include <cmath>

namespace numeric {

std::int32_t roundSingleToInt32(Single value) {
  // Every Single from -2^31 up to the largest below 2^31 rounds into range; nothing between
  // -2^31 - 0.5 and -2^31 is a Single.
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
    runtime::raiseRunTimeError(runtime::kOverflow);
  }
  return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(value)));
}

}  // namespace numeric
