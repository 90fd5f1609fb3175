/*
 * Turns a name into a width from 0 to 2, then picks the sine/cosine code and the block row code
 * separately, each falling back on its own.
 */
#include "host/run/vector_code.h"

#include <string_view>

#include "drawing/block_transfer.h"
#include "numeric/sine_cosine.h"

namespace host {

std::string limitVectorCode(const char* value) {
  // An unset variable makes no choice at all and leaves both selections as they were.
  if (value == nullptr) return "";
  const std::string_view name = value;
  int widest = 0;
  if (name == "avx512") {
    widest = 2;
  } else if (name == "avx2") {
    widest = 1;
  } else if (name != "generic") {
    return "SMEAR_VECTOR_CODE: '" + std::string(name) +
           "' is not known; give generic, avx2 or avx512";
  }
  using drawing::BlockRowCode;
  using numeric::SineCosineCode;
  // Each refuses a set this processor lacks: then the next narrower one is taken.
  if (widest < 2 || !numeric::chooseSineCosineCode(SineCosineCode::Avx512)) {
    // For avx2, widest is 1: Avx512 is skipped without being tried, Avx2 is tried, and Generic
    // follows only if that is refused.
    if (widest < 1 || !numeric::chooseSineCosineCode(SineCosineCode::Avx2)) {
      numeric::chooseSineCosineCode(SineCosineCode::Generic);
    }
  }
  if (widest < 2 || !drawing::chooseBlockRowCode(BlockRowCode::Avx512)) {
    if (widest < 1 || !drawing::chooseBlockRowCode(BlockRowCode::Avx2)) {
      drawing::chooseBlockRowCode(BlockRowCode::Pairs);
    }
  }
  return "";
}

}  // namespace host
