// logread: a log file read as it grows and across rotation.
#include "followed_file.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "report.hpp"

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace errorlog::logread {

namespace {

// With every kind of sharing: the library opens, appends to and closes the
// file for each line, and rotation renames or deletes it, all while it is
// open here.
HANDLE openShared(const std::string &path) {
  return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Which file a handle reads, as a device and inode number tell it on POSIX.
bool identify(HANDLE handle, std::uint32_t &volume, std::uint64_t &fileIndex) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(handle, &information) == 0) return false;
  volume = information.dwVolumeSerialNumber;
  fileIndex = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return true;
}

// Where deleting leaves a file open elsewhere holding its name until its
// last handle is closed (file systems or versions without POSIX deletion),
// nobody can create the path again until then.
bool deletePending(HANDLE handle) {
  FILE_STANDARD_INFO information{};
  return ::GetFileInformationByHandleEx(handle, FileStandardInfo, &information, sizeof information) != 0 &&
         information.DeletePending != 0;
}

// The errors a path most often meets in the words of the C run-time, as a
// file read without --follow reports them; the system's own for the rest.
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

std::size_t readSome(HANDLE handle, char *room, std::size_t size, const std::string &name) {
  DWORD n = 0;
  const DWORD most = size < (DWORD{1} << 30) ? static_cast<DWORD>(size) : DWORD{1} << 30;
  if (::ReadFile(handle, room, most, &n, nullptr) == 0) {
    throw inputError("cannot read " + name + ": " + errorText(::GetLastError()));
  }
  return n;
}

}  // namespace

FollowedFile::FollowedFile(const std::string &path)
    : path_(path), name_(shown(path)), handle_(openShared(path)) {
  if (handle_ == INVALID_HANDLE_VALUE) throw inputError("cannot read " + name_ + ": " + errorText(::GetLastError()));
  identify(handle_, volume_, fileIndex_);
}

FollowedFile::~FollowedFile() {
  if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
}

FollowedFile::Event FollowedFile::poll(LineSplitter &lines) {
  std::size_t size = 0;
  char *room = lines.room(size);
  if (handle_ != INVALID_HANDLE_VALUE) {
    const std::size_t n = readSome(handle_, room, size, name_);
    if (n > 0) {
      lines.added(n);
      position_ += n;
      return Event::data;
    }
    // At the end of what the open file holds: everything in it is read, so
    // the path may be looked at.
    LARGE_INTEGER length{};
    if (::GetFileSizeEx(handle_, &length) != 0 && static_cast<std::uint64_t>(length.QuadPart) < position_) {
      const LARGE_INTEGER start{};
      if (::SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) != 0) {
        position_ = 0;
        return Event::truncated;
      }
    }
    // A deleted file is let go, so that the path can be made again; the
    // file that then takes its name is read as a replacement.
    if (deletePending(handle_)) {
      ::CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
  }
  // A path that names nothing for now (moved away, not yet created again)
  // keeps the old file. The path is opened to be identified, with the same
  // sharing, and closed at once when it is still the open file.
  const HANDLE named = openShared(path_);
  if (named == INVALID_HANDLE_VALUE) return Event::none;
  std::uint32_t volume = 0;
  std::uint64_t fileIndex = 0;
  const bool known = identify(named, volume, fileIndex);
  if (handle_ != INVALID_HANDLE_VALUE && (!known || (volume == volume_ && fileIndex == fileIndex_))) {
    ::CloseHandle(named);
    return Event::none;
  }
  if (handle_ != INVALID_HANDLE_VALUE) {
    // A line that reached the old file while the path was looked at is read
    // before the switch.
    const std::size_t n = readSome(handle_, room, size, name_);
    if (n > 0) {
      ::CloseHandle(named);
      lines.added(n);
      position_ += n;
      return Event::data;
    }
    ::CloseHandle(handle_);
  }
  handle_ = named;
  volume_ = volume;
  fileIndex_ = fileIndex;
  position_ = 0;
  return Event::replaced;
}

void FollowedFile::pause() { ::Sleep(kPollMilliseconds); }

}  // namespace errorlog::logread

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace errorlog::logread {

FollowedFile::FollowedFile(const std::string &path) : path_(path), name_(shown(path)) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw inputError("cannot read " + name_ + ": " + std::strerror(errno));
}

FollowedFile::~FollowedFile() {
  if (fd_ >= 0) ::close(fd_);
}

FollowedFile::Event FollowedFile::poll(LineSplitter &lines) {
  std::size_t size = 0;
  char *room = lines.room(size);
  ssize_t n;
  do {
    n = ::read(fd_, room, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw inputError("cannot read " + name_ + ": " + std::strerror(errno));
  if (n > 0) {
    lines.added(static_cast<std::size_t>(n));
    position_ += static_cast<std::uint64_t>(n);
    return Event::data;
  }
  // At the end of what the open file holds: everything in it is read, so
  // the path may be looked at.
  struct stat open {}, named {};
  if (::fstat(fd_, &open) == 0 && S_ISREG(open.st_mode) && static_cast<std::uint64_t>(open.st_size) < position_) {
    if (::lseek(fd_, 0, SEEK_SET) == 0) {
      position_ = 0;
      return Event::truncated;
    }
  }
  // A path that names nothing for now (moved away, not yet created again)
  // keeps the old file.
  if (::stat(path_.c_str(), &named) != 0 || (named.st_dev == open.st_dev && named.st_ino == open.st_ino)) {
    return Event::none;
  }
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Event::none;
  // A line that reached the old file while the path was looked at is read
  // before the switch.
  do {
    n = ::read(fd_, room, size);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    ::close(fd);
    lines.added(static_cast<std::size_t>(n));
    position_ += static_cast<std::uint64_t>(n);
    return Event::data;
  }
  ::close(fd_);
  fd_ = fd;
  position_ = 0;
  return Event::replaced;
}

void FollowedFile::pause() {
  timespec wait{0, kPollMilliseconds * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace errorlog::logread

#endif
