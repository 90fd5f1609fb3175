/*
 * Turns an error code into the text a user reads: messageFor picks the wording, and reportFor puts
 * line breaks around it and, for ordinary error numbers, the place in the program.
 */
#include "errors/run_time_errors.h"

#include <cstdio>

namespace errors {
namespace {

// The module name field: the program's module, padded with blanks to eight characters.
constexpr std::string_view kModuleName = "BRUMI   ";

constexpr std::string_view kIn = " in ";
constexpr std::string_view kModule = "module ";
constexpr std::string_view kAtAddress = " at address ";

}  // namespace

// The views point at string literals, so they stay valid for the whole run.
std::string_view messageFor(std::uint16_t code) {
  switch (code) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kSubscriptOutOfRange:
      return "Subscript out of range";
    case kDivisionByZero:
      return "Division by zero";
    case kOutOfStringSpace:
      return "Out of string space";
    case kStringFormulaTooComplex:
      return "String formula too complex";
    case kRequiresDos210:
      return "Requires DOS 2.10 or later";
    case kStartupOutOfMemory:
      return "Out of memory";
    default:
      return "Unprintable error";
  }
}

std::string reportFor(std::uint16_t code, std::uint16_t segment, std::uint16_t offset) {
  std::string report = "\r\n";
  report += messageFor(code);
  // The start-up codes, 0x9800 and 0x9802, lie above this limit and get the bare message.
  if (code < 0x9400) {
    // Exactly enough: four hex digits, a colon, four more and the terminating zero.
    char address[10];
    std::snprintf(address, sizeof address, "%04X:%04X", segment, offset);
    report += kIn;
    report += kModule;
    report += kModuleName;
    report += kAtAddress;
    report += address;
  }
  report += "\r\n";
  return report;
}

}  // namespace errors
