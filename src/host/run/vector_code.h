#pragma once
#include <string>

namespace host {

// The widest vector code the drawing and the arithmetic may take, as the environment variable
// SMEAR_VECTOR_CODE names it: `generic` (none), `avx2` or `avx512`, the widest this processor
// has when unset. So that the code of processors without AVX-512 can be measured on one that
// has it; every code draws the same picture. A set this processor lacks gives the widest below
// it. Returns what is wrong with the value, or nothing.
std::string limitVectorCode(const char* value);

}  // namespace host
