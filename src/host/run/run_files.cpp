/*
 * Opens the output files named in the options in turn, trace, screenshot, then record, and stops
 * at the first failure, leaving later ones unopened.
 */
#include "host/run/run_files.h"

namespace host {

std::string RunFiles::open(const Options& options) {
  if (!options.traceFile.empty()) {
    if (std::string error = trace.open(options.traceFile); !error.empty()) return error;
  }
  if (!options.screenshotFile.empty()) {
    if (std::string error = screenshot.open(options.screenshotFile); !error.empty()) return error;
  }
  if (!options.recordFile.empty()) return record.open(options.recordFile);
  return "";
}

}  // namespace host
