// errorlog tool: the operating system's part on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system.hpp"

namespace errorlog::tool {

namespace {

int pollOnce(pollfd &entry) {
  int n;
  do {
    n = ::poll(&entry, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

int openForReading(const std::string &path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

long readSome(int fd, char *buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

void closeDescriptor(int fd) { ::close(fd); }

bool readWouldNotWait(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return pollOnce(entry) > 0;
}

void readStandardInputAsBytes() {}

bool fileOffsets(const std::string &path, std::uint64_t &start) {
  start = 0;
  struct stat status {};
  if (path != "-") return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  if (::fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
  if (at < 0) return false;
  start = static_cast<std::uint64_t>(at);
  return true;
}

void enlargeOutputPipe(std::size_t bytes) {
#if defined(F_SETPIPE_SZ)
  // The kernel rounds the size up and refuses more than its limit for the
  // user; on anything but a pipe the call fails and changes nothing.
  ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(bytes));
#else
  static_cast<void>(bytes);
#endif
}

bool outputReaderGone() {
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
  // A pipe's writing end polls POLLERR once no reader is left; no events
  // need asking for that.
  pollfd entry{STDOUT_FILENO, 0, 0};
  return pollOnce(entry) > 0 && (entry.revents & POLLERR) != 0;
}

void setLastError(int error) { errno = error; }

}  // namespace errorlog::tool
