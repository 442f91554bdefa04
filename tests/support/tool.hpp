// Test support: running the built errorlog tool.
#pragma once

#include <string>
#include <vector>

#include "subprocess.hpp"

namespace errorlog::test {

inline ProcessResult tool(const std::vector<std::string> &args, const StandardInput &input) {
  // Built front to back: inserting at the front of the caller's vector makes
  // GCC 12 with -flto report a false -Wstringop-overread.
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.emplace_back(ERRORLOG_TOOL_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, input);
}

inline ProcessResult tool(const std::vector<std::string> &args, const std::string &input = "") {
  return tool(args, StandardInput{StandardInput::Kind::text, input});
}

}  // namespace errorlog::test
