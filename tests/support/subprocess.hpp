// Test support: running a program and collecting what it wrote.
#pragma once

#include <string>
#include <vector>

namespace errorlog::test {

struct ProcessResult {
  int exitCode = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;    // everything written to standard output
  std::string err;    // everything written to standard error
};

// Runs argv[0] with the given arguments, feeding input on its standard input.
ProcessResult runProcess(const std::vector<std::string> &argv, const std::string &input = "");

}  // namespace errorlog::test
