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

// How a child's standard input is set up when it is not simply fed text.
struct StandardInput {
  enum class Kind {
    text,    // a pipe (a file on Windows) holding text
    closed,  // no standard input at all, as after "<&-"
    path,    // the file or folder at text, opened for reading
  };
  Kind kind = Kind::text;
  std::string text;
};

ProcessResult runProcess(const std::vector<std::string> &argv, const StandardInput &input);

}  // namespace errorlog::test
