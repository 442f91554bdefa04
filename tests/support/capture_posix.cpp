// Test support: capturing standard output (POSIX).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "capture.hpp"

namespace errorlog::test {

// Points descriptor 1 at a fresh temporary file and keeps a duplicate of the old one in saved_ for
// finish() to restore. Flushing first sends text already buffered to the old output.
StdoutCapture::StdoutCapture() {
  char name[] = "/tmp/errorlog-stdout-XXXXXX";
  const int fd = ::mkstemp(name);
  path_ = name;
  std::fflush(stdout);
  saved_ = ::dup(1);
  ::dup2(fd, 1);
  ::close(fd);
}

StdoutCapture::~StdoutCapture() {
  finish();
  ::unlink(path_.c_str());
}

std::string StdoutCapture::finish() {
  if (saved_ >= 0) {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
  }
  return readFile(path_);
}

}  // namespace errorlog::test
