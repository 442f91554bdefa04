// errorlog: the platform layer on Windows.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.hpp"

namespace errorlog::platform {

namespace {

// Append-only access makes the system place every write at the end of the
// file as one piece, even with other handles and processes appending at the
// same time; a C runtime append stream seeks to the end and then writes,
// and two processes doing that overwrite each other's lines. Every kind of
// sharing is allowed, so others can read, append, move or delete the file
// while a line is written.
HANDLE openForAppend(const char *path) noexcept {
  return ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(HANDLE file, const char *bytes, std::size_t length) noexcept {
  while (length > 0) {
    const DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!::WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    length -= written;
  }
  return true;
}

}  // namespace

int processId() noexcept { return static_cast<int>(::GetCurrentProcessId()); }
long threadId() noexcept { return static_cast<long>(::GetCurrentThreadId()); }

LastErrorGuard::LastErrorGuard() noexcept : systemError_(static_cast<int>(::GetLastError())), errno_(errno) {}
LastErrorGuard::~LastErrorGuard() {
  errno = errno_;
  ::SetLastError(static_cast<DWORD>(systemError_));
}

std::size_t systemErrorText(int error, char *out, std::size_t size) noexcept {
  if (size == 0) return 0;
  out[0] = '\0';
  const DWORD limit = size > 0xFFFF ? 0xFFFF : static_cast<DWORD>(size);
  // The system's own text, with its line end, in the default language. Many
  // texts hold inserts ("%1 is not a valid Win32 application."); with no
  // arguments to fill them FormatMessageA fails unless told to leave them
  // as they stand, and the line would lose the one text its reader needs.
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, out, limit, nullptr);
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

bool writeConsole(const char *text, std::size_t length) noexcept {
  // Through the C runtime's stream, in text mode as a console's standard
  // output is, so every line feed goes out as CR LF; the stream's lock keeps
  // lines of concurrent threads apart. No signal cuts a write short here.
  const bool written = std::fwrite(text, 1, length, stdout) == length;
  return std::fflush(stdout) == 0 && written;
}

bool probeAppend(const char *path, int &error) noexcept {
  // The C runtime refuses an empty name before asking the system, and so do
  // we: the thread's last error is then whatever it already held.
  HANDLE file = path[0] == '\0' ? INVALID_HANDLE_VALUE : openForAppend(path);
  if (file == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(::GetLastError());
    return false;
  }
  ::CloseHandle(file);
  return true;
}

bool appendLine(const char *path, const char *text, std::size_t length) noexcept {
  if (path[0] == '\0') return false;
  // Written as a text-mode stream writes it, every line feed as CR LF (a
  // CR before it stays, as the C runtime leaves it), in one write while the
  // line fits the buffer, which every log line does.
  char translated[1024];
  std::size_t used = 0;
  HANDLE file = openForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  for (std::size_t i = 0; i < length && written; ++i) {
    if (used + 2 > sizeof translated) {
      written = writeAll(file, translated, used);
      used = 0;
    }
    if (text[i] == '\n') translated[used++] = '\r';
    translated[used++] = text[i];
  }
  written = written && writeAll(file, translated, used);
  ::CloseHandle(file);
  return written;
}

}  // namespace errorlog::platform
