#include "host/shared/option_numbers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace host {
namespace {

// A decimal number as std::from_chars reads one: no blank or '+' in front, no hexadecimal,
// all of the text. (strtod, as every standard library has it, reads more than that.)
std::optional<double> decimalNumber(std::string_view text) {
  if (text.empty() || text.front() == '+' ||
      std::isspace(static_cast<unsigned char>(text.front())) != 0 ||
      text.find_first_of("xXpP") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || errno == ERANGE) return std::nullopt;
  return value;
}

}  // namespace

std::string numberProblem(std::string_view text, const NumberRange& range) {
  const std::optional<double> value = decimalNumber(text);
  const bool digitsOnly =
      !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  const bool fits =
      value && *value >= range.lowest && *value <= range.highest && (!range.whole || digitsOnly);
  if (fits) return {};
  std::string problem = "'";
  problem.append(text).append("' is not accepted; give ").append(range.accepted);
  return problem;
}

}  // namespace host
