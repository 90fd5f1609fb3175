// The web page's program: the query string's options, then the program, run again whenever
// the page asks: afresh, at the speed set, without the query's key script.
#include <string>
#include <variant>
#include <vector>

#include "host/web/browser_page.h"
#include "host/web/flash_guard.h"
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
    page.showEnd(program::kExitBadCommandLine, "", false);
    return program::kExitBadCommandLine;
  }
  const auto& options = std::get<host::web::WebOptions>(parsed);
  host::web::FlashGuard guard;
  host::web::WebRun run{options.keys, options.framesPerSecond, options.framesPerSecond,
                        page.prefersLessMotion()};
  for (;;) {
    host::web::WebHost host(page, guard, run);
    const int status = host.run();
    page.showEnd(status, host::web::endInWords(status), true);
    host.waitForRunAgain();
    run.keys.clear();
    run.framesPerSecond = host.framesPerSecond();
    run.startPaused = false;
  }
}
