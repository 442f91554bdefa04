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

// A program left running while the test goes on: its standard input is
// empty, its standard output is read as it comes, its standard error goes
// where the test's does. It is ended when it goes, with SIGTERM on POSIX and
// TerminateProcess on Windows.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string> &argv);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess &) = delete;
  BackgroundProcess &operator=(const BackgroundProcess &) = delete;

  // Everything written so far, once it holds at least lines line ends or
  // timeoutMs have passed; on Windows with LF for each CR LF, as
  // runProcess gives it.
  const std::string &waitForLines(std::size_t lines, int timeoutMs);

 private:
#if defined(_WIN32)
  void *process_ = nullptr;  // HANDLEs
  void *out_ = nullptr;
  std::string written_;
#else
  int pid_ = -1;
  int out_ = -1;
#endif
  std::string text_;
};

}  // namespace errorlog::test
