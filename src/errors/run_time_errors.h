#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace errors {

// Error numbers of the run-time errors the system raises.
inline constexpr std::uint16_t kIllegalFunctionCall = 5;
inline constexpr std::uint16_t kOverflow = 6;
inline constexpr std::uint16_t kOutOfMemory = 7;
inline constexpr std::uint16_t kSubscriptOutOfRange = 9;
inline constexpr std::uint16_t kDivisionByZero = 11;
inline constexpr std::uint16_t kOutOfStringSpace = 14;
inline constexpr std::uint16_t kStringFormulaTooComplex = 16;

// Start-up failures: codes of their own, no error number.
inline constexpr std::uint16_t kRequiresDos210 = 0x9800;
inline constexpr std::uint16_t kStartupOutOfMemory = 0x9802;

// The message table's text for a code: an error number's text ("Unprintable error" when the
// table has none) or a start-up failure's text.
std::string_view messageFor(std::uint16_t code);

// The bytes of the report for a code, as written to standard output: CR LF, the text, for error
// numbers " in module BRUMI    at address SSSS:OOOO", CR LF.
std::string reportFor(std::uint16_t code, std::uint16_t segment, std::uint16_t offset);

// The address of the program's code just after the call of the operation now running, which a
// report names. The program sets it before each call.
struct CodeAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};
namespace detail {
inline CodeAddress currentCallAddress;
}
// Inline: the program sets it a dozen times a frame.
inline void setCallAddress(CodeAddress address) {
  detail::currentCallAddress = address;
}
inline CodeAddress callAddress() {
  return detail::currentCallAddress;
}

// Report a failure and end the program: the report, the key prompt when both standard
// handles are the console, the ending. Does not return.
//
// Every layer raises through this, so it is declared here, at the bottom; the layer that owns
// the ending (src/program) defines it, since writing the report means undoing what the layers
// above were in the middle of.
[[noreturn]] void raiseRunTimeError(std::uint16_t code);

}  // namespace errors
