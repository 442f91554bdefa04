// Test support: what reached standard output and the log file.
#pragma once

#include <string>
#include <vector>

namespace errorlog::test {

// Sends the process's standard output (the descriptor, so the C stream and
// anything else writing to it) to a file while alive; text() is what was
// written so far.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture &) = delete;
  StdoutCapture &operator=(const StdoutCapture &) = delete;

  // Ends the capture (if still on) and returns everything captured, bytes
  // as written (CR LF line ends on Windows).
  std::string finish();

 private:
  int saved_ = -1;
  std::string path_;
};

// A file's bytes as they are on disk.
std::string readFile(const std::string &path);

// Text lines as a reader sees them: split at each '\n', with the carriage
// returns of a text-mode line end dropped; a last piece without a line end
// is kept too.
std::vector<std::string> splitLines(const std::string &text);

// The message of a message line, after checking that the line starts with a
// well-formed timestamp and the tag [module:pid:tid] of this process; with
// tid -1 any thread of it. Empty, with a test failure, when the line does
// not have that shape.
std::string messageOf(const std::string &line, const std::string &module, long tid = -1);

// Whose lines a text holds: this process's, whose identifier is checked, or
// another's, such as the tool's, checked by shape alone.
enum class Writer { thisProcess, otherProcess };

// The message of each line of text, in order, checked as messageOf checks
// (any thread). A line without a timestamp and tag, a dump line or the empty
// line after a system text with a line end of its own, stands as it is.
std::vector<std::string> messagesOf(const std::string &text, const std::string &module,
                                    Writer writer = Writer::thisProcess);

}  // namespace errorlog::test
