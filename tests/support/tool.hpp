// Test support: running the built errorlog tool.
#pragma once

#include <string>
#include <vector>

#include "subprocess.hpp"

namespace errorlog::test {

inline ProcessResult tool(std::vector<std::string> args, const std::string &input = "") {
  args.insert(args.begin(), ERRORLOG_TOOL_PATH);
  return runProcess(args, input);
}

}  // namespace errorlog::test
