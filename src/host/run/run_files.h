#pragma once
#include <string>

#include "host/output/output_file.h"
#include "host/run/options.h"

namespace host {

// The run's output files, opened, and so checked, before the first frame.
struct RunFiles {
  OutputFile trace, screenshot, record;
  // Empty on success, else a message naming the path that cannot be written.
  std::string open(const Options& options);
};

}  // namespace host
