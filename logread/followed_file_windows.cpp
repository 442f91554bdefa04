// logread: following a path on Windows: files opened with every kind of
// sharing and told apart by volume and file index, read at offsets; the
// path is only looked at, and the wait is a sleep.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "followed_file_system.hpp"

namespace errorlog::logread::follow {

namespace {

HANDLE toHandle(FileHandle::Native native) { return reinterpret_cast<HANDLE>(native); }

// With every kind of sharing: the library opens, appends to and closes the
// file for each line, and rotation renames or deletes it, all while it is
// open here.
HANDLE openShared(const std::string &path) {
  return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool identify(HANDLE handle, FileIdentity &identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(handle, &information) == 0) return false;
  identity.device = information.dwVolumeSerialNumber;
  identity.index = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return true;
}

// The errors a path most often meets in the words of the C run-time, as a
// file read without following reports them; the system's own for the rest.
std::string errorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return std::strerror(EACCES);
    default:
      break;
  }
  char text[256];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
  if (n == 0) return "system error " + std::to_string(error);
  return std::string(text, n);
}

// A path that cannot be opened: not there, there but not to be opened for
// now (a deleted file keeps its name, and refuses opening, until its last
// handle is closed), or an error.
Outcome openFailure(const std::string &path, std::string &reason) {
  const DWORD error = ::GetLastError();
  reason = errorText(error);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Outcome::missing;
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_DELETE_PENDING) {
    // A folder refuses opening as a file with "access denied".
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      reason = std::strerror(EISDIR);
      return Outcome::failed;
    }
    return Outcome::busy;
  }
  return Outcome::failed;
}

}  // namespace

void FileHandle::close() {
  if (native_ == kNone) return;
  ::CloseHandle(toHandle(native_));
  native_ = kNone;
}

Outcome openForReading(const std::string &path, OpenedFile &file, std::string &reason) {
  const HANDLE handle = openShared(path);
  if (handle == INVALID_HANDLE_VALUE) return openFailure(path, reason);
  FileHandle held;
  held.adopt(reinterpret_cast<FileHandle::Native>(handle));
  FileIdentity identity;
  if (!identify(handle, identity)) {
    reason = errorText(::GetLastError());
    return Outcome::failed;
  }
  file.handle = std::move(held);
  file.identity = identity;
  file.seekable = ::GetFileType(handle) == FILE_TYPE_DISK;
  return Outcome::done;
}

Outcome identifyPath(const std::string &path, FileIdentity &identity, std::string &reason) {
  OpenedFile file;
  const Outcome outcome = openForReading(path, file, reason);
  if (outcome == Outcome::done) identity = file.identity;
  return outcome;
}

namespace {

std::ptrdiff_t readSome(HANDLE handle, const std::uint64_t *offset, char *room, std::size_t size,
                        std::string &reason) {
  DWORD n = 0;
  const DWORD most = size < (DWORD{1} << 30) ? static_cast<DWORD>(size) : DWORD{1} << 30;
  OVERLAPPED at{};
  if (offset != nullptr) {
    at.Offset = static_cast<DWORD>(*offset);
    at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
  }
  if (::ReadFile(handle, room, most, &n, offset != nullptr ? &at : nullptr) == 0) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) return 0;
    reason = errorText(error);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(n);
}

}  // namespace

std::ptrdiff_t readAt(const OpenedFile &file, std::uint64_t offset, char *check, std::size_t checkSize, char *room,
                      std::size_t size, std::string &reason) {
  const HANDLE handle = toHandle(file.handle.native());
  if (!file.seekable) return readSome(handle, nullptr, room, size, reason);
  // One read from the first byte compared, so that the bytes compared and
  // the new ones come from the file as it was at one moment; the room is a
  // block, far more than the bytes compared.
  const std::uint64_t from = offset - checkSize;
  const std::ptrdiff_t n = readSome(handle, &from, room, size, reason);
  if (n <= 0) return n;
  const auto got = static_cast<std::size_t>(n);
  const std::size_t compared = got < checkSize ? got : checkSize;
  std::memcpy(check, room, compared);
  std::memmove(room, room + compared, got - compared);
  return n;
}

// Where deleting leaves a file open elsewhere holding its name until its
// last handle is closed (file systems or versions without POSIX deletion),
// nobody can make the path again until then.
bool mustLetGo(const OpenedFile &file) {
  FILE_STANDARD_INFO information{};
  return ::GetFileInformationByHandleEx(toHandle(file.handle.native()), FileStandardInfo, &information,
                                        sizeof information) != 0 &&
         information.DeletePending != 0;
}

// Without a watch the path is only looked at.
NameWatch::~NameWatch() = default;
bool NameWatch::start() { return false; }
bool NameWatch::watchDirectory(const std::string &) { return false; }
bool NameWatch::watchingDirectory() const { return false; }
bool NameWatch::watchFile(const FileHandle &) { return false; }
int NameWatch::descriptor() const { return -1; }
void NameWatch::drain(std::vector<NameEvent> &) {}

// Nothing to wait on: a sleep until the deadline. Whether the output's
// reader is gone is not asked: a pipe says so only to a write.
Woken waitForDescriptors(const std::vector<int> &, int, Clock::time_point deadline) {
  for (;;) {
    DWORD milliseconds = INFINITE;
    if (deadline != Clock::time_point::max()) {
      const Clock::duration left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return Woken::deadline;
      const auto count = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      milliseconds = count < 0x7FFFFFFF ? static_cast<DWORD>(count) : 0x7FFFFFFF;
    }
    ::Sleep(milliseconds);
  }
}

}  // namespace errorlog::logread::follow
