// Benchmarks: where their log files go.
#pragma once

#include <string>

namespace errorlog::bench {

// A file in the run's scratch folder (ERRORLOG_BENCH_DIR, else /tmp), empty
// at the start of the run.
std::string benchFile(const std::string &name);

}  // namespace errorlog::bench
