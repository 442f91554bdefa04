// Test support: the facts of the system the tests run on (Windows).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "system.hpp"

namespace errorlog::test {

bool appendOnce(const std::string &path, const std::string &text) {
  // Binary mode keeps the C runtime from turning each line feed into CR LF, so the file holds
  // exactly the bytes of text.
  const int fd = ::_open(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, 0666);
  if (fd < 0) return false;
  const bool whole = ::_write(fd, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
  ::_close(fd);
  return whole;
}

TempDir::TempDir() {
  char folder[MAX_PATH];
  ::GetTempPathA(sizeof folder, folder);
  // CreateDirectoryA fails on a name that is already there, so success means this object made the
  // directory; the attempt number gives the next try a different name.
  for (unsigned attempt = 0;; ++attempt) {
    const std::string candidate = std::string(folder) + "errorlog-test-" + std::to_string(::GetCurrentProcessId()) +
                                  "-" + std::to_string(::GetTickCount()) + "-" + std::to_string(attempt);
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      // Forward slashes throughout, to match the one file() joins with: C:\Temp\x becomes
      // C:/Temp/x, and a path built from it compares equal to one written with slashes.
      for (char &c : path_) {
        if (c == '\\') c = '/';
      }
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool fileExists(const std::string &path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

long currentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }
long currentThreadId() { return static_cast<long>(::GetCurrentThreadId()); }

void setSystemError(int error) { ::SetLastError(static_cast<DWORD>(error)); }
int systemError() { return static_cast<int>(::GetLastError()); }

std::vector<std::string> systemErrorLines(const std::string &prefix, int error) {
  char text[512];
  // The length returned excludes the terminating null and is 0 on failure, which leaves the prefix
  // alone as the single line.
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(error), 0, text,
                                        sizeof text, nullptr);
  std::string message(text, length);
  bool endsLine = false;
  // However many line end characters are taken off, one empty line stands for them: "Access is
  // denied.\r\n" gives the prefixed text and then "".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    endsLine = true;
    message.pop_back();
  }
  std::vector<std::string> lines = {prefix + message};
  if (endsLine) lines.push_back("");
  return lines;
}

int missingDirectoryError() { return ERROR_PATH_NOT_FOUND; }

bool appendsAreAtomic() {
  // Wine's own ntdll tells itself apart by this export.
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  // Only a loaded ntdll that has the export makes this false.
  return ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

std::tm toLocalTime(std::time_t moment) {
  std::tm local{};
  ::localtime_s(&local, &moment);
  return local;
}

// An empty zone and none have the same effect here, while the POSIX version keeps an empty TZ set.
void setTimeZone(const std::optional<std::string> &zone) {
  // "TZ=" with nothing after it removes the variable.
  const std::string assignment = "TZ=" + zone.value_or("");
  ::_putenv(assignment.c_str());
  ::_tzset();
}

}  // namespace errorlog::test
