// Test support: the facts of the system the tests run on (POSIX).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "system.hpp"

namespace errorlog::test {

bool appendOnce(const std::string &path, const std::string &text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // One write call, never retried: O_APPEND places each call at the end of the file, so a second
  // call for the remainder could land behind another appender's line. A short count is therefore
  // reported as false.
  const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return whole;
}

TempDir::TempDir() {
  // A writable array, because mkdtemp puts the name it chose over the six X's in place.
  char name[] = "/tmp/errorlog-test-XXXXXX";
  path_ = ::mkdtemp(name);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Without owner rights on the directory its entries could not be listed or unlinked, so they are
  // given back before the removal. Errors go into a code, as a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

bool fileExists(const std::string &path) {
  struct stat info;
  // lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

long currentProcessId() { return static_cast<long>(::getpid()); }
long currentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

void setSystemError(int error) { errno = error; }
int systemError() { return errno; }

std::vector<std::string> systemErrorLines(const std::string &prefix, int error) {
  return {prefix + std::strerror(error)};
}

int missingDirectoryError() { return ENOENT; }

bool appendsAreAtomic() { return true; }

std::tm toLocalTime(std::time_t moment) {
  std::tm local{};
  ::localtime_r(&moment, &local);
  return local;
}

void setTimeZone(const std::optional<std::string> &zone) {
  if (zone) {
    ::setenv("TZ", zone->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace errorlog::test
