#pragma once
// Each code of sine and cosine, as a test parameter with its name.
#include <gtest/gtest.h>

#include "numeric/sine_cosine.h"

namespace testing_support {

inline const auto kEverySineCosineCode =
    ::testing::Values(numeric::SineCosineCode::Generic, numeric::SineCosineCode::Avx2,
                      numeric::SineCosineCode::Avx512);

inline std::string sineCosineCodeName(
    const ::testing::TestParamInfo<numeric::SineCosineCode>& info) {
  switch (info.param) {
    case numeric::SineCosineCode::Avx2:
      return "Avx2";
    case numeric::SineCosineCode::Avx512:
      return "Avx512";
    default:
      return "Generic";
  }
}

}  // namespace testing_support
