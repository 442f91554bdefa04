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

  // Ends the capture (if still on) and returns everything captured.
  std::string finish();

 private:
  int saved_ = -1;
  std::string path_;
};

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string &path);
bool fileExists(const std::string &path);

// Text split at each '\n'; a last piece without one is kept too.
std::vector<std::string> splitLines(const std::string &text);

// The message of a message line, after checking that the line starts with a
// well-formed timestamp and the tag [module:pid:tid] of this process; with
// tid -1 any thread of it. Empty, with a test failure, when the line does
// not have that shape.
std::string messageOf(const std::string &line, const std::string &module, long tid = -1);

// The calling thread's identifier as the library prints it.
long currentThreadId();

}  // namespace errorlog::test
