#pragma once
#include <type_traits>
#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_bit_cast)
#include <bit>
#endif

namespace numeric {

// The bits of one trivially copyable type read as another of the same size, usable in
// constant expressions. Standard libraries that predate std::bit_cast (libc++ 13, as the
// WebAssembly toolchain ships it) get the compiler's built-in, which is what std::bit_cast is
// made of where it exists.
template <class To, class From>
constexpr To bitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

}  // namespace numeric
