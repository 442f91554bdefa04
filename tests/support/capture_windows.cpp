// Test support: capturing standard output (Windows).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "capture.hpp"

namespace errorlog::test {

StdoutCapture::StdoutCapture() {
  char folder[MAX_PATH];
  char name[MAX_PATH];
  ::GetTempPathA(sizeof folder, folder);
  ::GetTempFileNameA(folder, "elo", 0, name);
  path_ = name;
  std::fflush(stdout);
  // Text mode, as a console's standard output is.
  const int fd = ::_open(name, _O_WRONLY | _O_TRUNC | _O_TEXT);
  saved_ = ::_dup(1);
  ::_dup2(fd, 1);
  ::_close(fd);
}

StdoutCapture::~StdoutCapture() {
  finish();
  ::DeleteFileA(path_.c_str());
}

std::string StdoutCapture::finish() {
  if (saved_ >= 0) {
    std::fflush(stdout);
    ::_dup2(saved_, 1);
    ::_close(saved_);
    saved_ = -1;
  }
  return readFile(path_);
}

}  // namespace errorlog::test
