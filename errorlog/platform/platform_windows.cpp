// errorlog: the platform layer on Windows.
#include <windows.h>

#include <share.h>
#include <cerrno>
#include <cstdio>

#include "platform.hpp"

namespace errorlog::platform {

namespace {

// Text mode, so every line feed becomes CR LF; shared, so other handles and
// processes can append to the same file at the same time.
std::FILE *openForAppend(const char *path) noexcept { return ::_fsopen(path, "at", _SH_DENYNO); }

}  // namespace

int processId() noexcept { return static_cast<int>(::GetCurrentProcessId()); }
long threadId() noexcept { return static_cast<long>(::GetCurrentThreadId()); }

int lastError() noexcept { return static_cast<int>(::GetLastError()); }
void setLastError(int error) noexcept { ::SetLastError(static_cast<DWORD>(error)); }

LastErrorGuard::LastErrorGuard() noexcept : errno_(errno), systemError_(static_cast<int>(::GetLastError())) {}
LastErrorGuard::~LastErrorGuard() {
  errno = errno_;
  ::SetLastError(static_cast<DWORD>(systemError_));
}

std::size_t systemErrorText(int error, char *out, std::size_t size) noexcept {
  if (size == 0) return 0;
  out[0] = '\0';
  const DWORD limit = size > 0xFFFF ? 0xFFFF : static_cast<DWORD>(size);
  // The system's own text, with its line end: no inserts, default language.
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(error), 0, out,
                                        limit, nullptr);
  if (length == 0 || length >= limit) {
    out[0] = '\0';
    return 0;
  }
  return length;
}

bool localTime(std::tm &out) noexcept {
  const std::time_t now = std::time(nullptr);
  return now != static_cast<std::time_t>(-1) && ::localtime_s(&out, &now) == 0;
}

int probeAppend(const char *path) noexcept {
  std::FILE *file = openForAppend(path);
  if (file == nullptr) return static_cast<int>(::GetLastError());
  std::fclose(file);
  return 0;
}

bool appendLine(const char *path, const char *text, std::size_t length) noexcept {
  std::FILE *file = openForAppend(path);
  if (file == nullptr) return false;
  const bool written = std::fwrite(text, 1, length, file) == length;
  return std::fclose(file) == 0 && written;
}

}  // namespace errorlog::platform
