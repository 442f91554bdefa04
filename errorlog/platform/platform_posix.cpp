// errorlog: the platform layer on POSIX systems.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include "platform.hpp"

namespace errorlog::platform {

namespace {

// strerror_r comes in two flavours: GNU returns the text (which may be a
// static string rather than the buffer), XSI fills the buffer and returns 0.
// Overloading on the return type takes whichever the C library declares.
[[maybe_unused]] const char *strerrorResult(const char *text, const char *) noexcept { return text; }
[[maybe_unused]] const char *strerrorResult(int result, const char *buffer) noexcept {
  return result == 0 ? buffer : nullptr;
}

int openForAppend(const char *path) noexcept {
  int fd;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int processId() noexcept { return static_cast<int>(::getpid()); }

long threadId() noexcept {
#if defined(__linux__)
  return static_cast<long>(::syscall(SYS_gettid));
#else
  return static_cast<long>(::getpid());
#endif
}

int lastError() noexcept { return errno; }
void setLastError(int error) noexcept { errno = error; }

LastErrorGuard::LastErrorGuard() noexcept : systemError_(errno), errno_(systemError_) {}
LastErrorGuard::~LastErrorGuard() { errno = errno_; }

std::size_t systemErrorText(int error, char *out, std::size_t size) noexcept {
  if (size == 0) return 0;
  out[0] = '\0';
  char text[256];
  const char *found = strerrorResult(::strerror_r(error, text, sizeof text), text);
  if (found == nullptr) return 0;
  const std::size_t length = std::strlen(found);
  if (length >= size) return 0;
  std::memcpy(out, found, length + 1);
  return length;
}

bool localTime(std::tm &out) noexcept {
  const std::time_t now = std::time(nullptr);
  return now != static_cast<std::time_t>(-1) && ::localtime_r(&now, &out) != nullptr;
}

bool probeAppend(const char *path, int &error) noexcept {
  const int fd = openForAppend(path);
  if (fd < 0) {
    error = errno;
    return false;
  }
  ::close(fd);
  return true;
}

bool appendLine(const char *path, const char *text, std::size_t length) noexcept {
  const int fd = openForAppend(path);
  if (fd < 0) return false;
  // One write for the whole line: with O_APPEND, the kernel places it at the
  // end as one piece, so lines of other writers never land inside it. Only a
  // short write (a disk filling up) or a signal takes a second round.
  bool written = true;
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    text += n;
    length -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return written;
}

}  // namespace errorlog::platform
