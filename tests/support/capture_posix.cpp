// Test support: what reached standard output and the log file (POSIX).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "capture.hpp"

namespace errorlog::test {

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

TempDir::TempDir() {
  char name[] = "/tmp/errorlog-test-XXXXXX";
  path_ = ::mkdtemp(name);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool fileExists(const std::string &path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string messageOf(const std::string &line, const std::string &module, long tid) {
  static const std::regex shape(R"(^(\d\d)/(\d\d)/(\d{4}) (\d\d):(\d\d):(\d\d) \[([^\]:]*):(-?\d+):(-?\d+)\] )");
  std::smatch match;
  if (!std::regex_search(line, match, shape)) {
    ADD_FAILURE() << "not a message line: \"" << line << "\"";
    return "";
  }
  const int month = std::stoi(match[1]), day = std::stoi(match[2]);
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << line;
  EXPECT_EQ(match[7].str(), module) << line;
  EXPECT_EQ(std::stol(match[8]), static_cast<long>(::getpid())) << line;
  if (tid != -1) {
    EXPECT_EQ(std::stol(match[9]), tid) << line;
  }
  return match.suffix();
}

long currentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

}  // namespace errorlog::test
