// errorlog tool: the operating system's part on Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "system.hpp"

namespace errorlog::tool {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

int openForReading(const std::string &path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY); }

long readSome(int fd, char *buffer, std::size_t size) {
  return ::_read(fd, buffer, static_cast<unsigned>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
}

void closeDescriptor(int fd) { ::_close(fd); }

// A file never waits, a pipe waits when it holds nothing; a console is
// taken to wait always, so that each line typed is answered before the next
// is read.
bool readWouldNotWait(int fd) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return true;
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      return ::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) != 0 && available > 0;
    }
    default:
      return false;
  }
}

void readStandardInputAsBytes() { ::_setmode(0, _O_BINARY); }

// Standard input's offsets are not looked for: the C runtime gives no cheap
// way to tell a redirected file from a console or a pipe that is as sure as
// fstat is elsewhere.
bool fileOffsets(const std::string &path, std::uint64_t &start) {
  start = 0;
  if (path == "-") return false;
  struct _stat64 status {};
  return ::_stat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

// A pipe's size is fixed when it is made.
void enlargeOutputPipe(std::size_t) {}

// Peeking at a pipe whose other end is closed fails with a broken pipe. A
// pipe's writing end may refuse to be peeked at (it lacks read access):
// then nothing is known, and the next write finds out.
bool outputReaderGone() {
  const HANDLE handle = handleOf(1);
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_PIPE) return false;
  if (::PeekNamedPipe(handle, nullptr, 0, nullptr, nullptr, nullptr) != 0) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

void setLastError(int error) { ::SetLastError(static_cast<DWORD>(error)); }

}  // namespace errorlog::tool
