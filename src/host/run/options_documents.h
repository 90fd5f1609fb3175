#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace host {

// What the options table says, written for each reader: --help, the manual page and the
// shells' completions. Every one of them is made from the table alone.

// --help's text, no line wider than `width` columns.
std::string helpText(std::size_t width = 80);

// A text of the table (with its `literal` and *value* marks) as it reads plain, and as roff.
std::string plainText(std::string_view marked);
std::string roffText(std::string_view marked);

// The manual page: `page` with its version mark (@PROJECT_VERSION@) filled in and its lines
// @OPTIONS@ and @KEYS@ replaced by the options' and the host keys' items. Empty when the page
// lacks one of the marks.
std::optional<std::string> manualPage(std::string_view page, std::string_view version);

// The completion scripts, as each shell loads them from its completions folder.
std::string bashCompletion();
std::string zshCompletion();
std::string fishCompletion();

}  // namespace host
