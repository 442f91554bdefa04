// Test support: running the fault writer (fault_writer.cpp), which plays a
// fault in a child process of its own and reports how the child ended.
#pragma once

#include <string>
#include <vector>

#include "capture.hpp"
#include "subprocess.hpp"

namespace errorlog::test {

inline ProcessResult faultWriter(const std::vector<std::string> &args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.emplace_back(ERRORLOG_FAULT_WRITER_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv);
}

// How the fault writer's child ended: "ended: exit N" or "ended: signal N",
// the last line on its standard error.
inline std::string endingOf(const ProcessResult &result) {
  const std::vector<std::string> lines = splitLines(result.err);
  return lines.empty() ? "" : lines.back();
}

}  // namespace errorlog::test
