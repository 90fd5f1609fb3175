// The web page's program: the query string's options, then the program, run again whenever
// the page asks.
#include <string>
#include <variant>
#include <vector>

#include "host/web/browser_page.h"
#include "host/web/web_host.h"
#include "host/web/web_options.h"
#include "program/exit_status.h"

int main(int argc, char** argv) {
  host::web::BrowserPage page;
  const std::vector<std::string> words(argv + 1, argv + argc);
  auto parsed = host::web::parseWebOptions(words);
  if (const auto* refusal = std::get_if<std::string>(&parsed)) {
    page.log(*refusal);
    page.showMessage(*refusal);
    page.showEnd(program::kExitBadCommandLine, false);
    return program::kExitBadCommandLine;
  }
  const auto& options = std::get<host::web::WebOptions>(parsed);
  double framesPerSecond = options.framesPerSecond;
  for (;;) {
    host::web::WebHost host(page, options.keys, framesPerSecond, options.framesPerSecond);
    const int status = host.run();
    framesPerSecond = host.framesPerSecond();
    page.showEnd(status, true);
    host.waitForRunAgain();
  }
}
