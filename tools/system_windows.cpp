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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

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

std::optional<std::uint64_t> regularFileSize(int fd) {
  struct _stat64 status {};
  if (::_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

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

struct PassedOutput::State {
  int saved = -1;    // the real standard output
  int reading = -1;  // the pipe's reading end
  std::atomic<int> error{0};
  std::thread copier;
};

namespace {

bool writeAll(int fd, const char *bytes, std::size_t size) {
  while (size > 0) {
    const int n = ::_write(fd, bytes, static_cast<unsigned>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// fd moved above 2, the descriptors of the standard streams; -1 when it
// cannot be.
int aboveStandardStreams(int fd) {
  int low[3];
  int count = 0;
  while (fd >= 0 && fd <= 2 && count < 3) {
    low[count++] = fd;
    fd = ::_dup(fd);
  }
  for (int i = 0; i < count; ++i) ::_close(low[i]);
  return fd;
}

void passOn(PassedOutput::State &state) {
  char buffer[64 * 1024];
  for (;;) {
    const long n = readSome(state.reading, buffer, sizeof buffer);
    if (n <= 0) break;
    if (state.error.load() == 0 && !writeAll(state.saved, buffer, static_cast<std::size_t>(n))) {
      state.error.store(errno != 0 ? errno : EIO);
    }
  }
}

}  // namespace

PassedOutput::PassedOutput() = default;

PassedOutput::~PassedOutput() { finish(); }

int PassedOutput::start() {
  if (state_) return 0;
  auto state = std::make_unique<State>();
  std::fflush(stdout);
  state->saved = ::_dup(1);
  if (state->saved < 0) return errno;
  state->saved = aboveStandardStreams(state->saved);
  if (state->saved < 0) return EMFILE;
  int ends[2];
  if (::_pipe(ends, 64 * 1024, _O_BINARY | _O_NOINHERIT) != 0) {
    const int error = errno;
    ::_close(state->saved);
    return error;
  }
  // Both ends above 2: a closed standard input would otherwise become the
  // pipe's reading end, read by the tool as its input.
  ends[0] = aboveStandardStreams(ends[0]);
  ends[1] = aboveStandardStreams(ends[1]);
  if (ends[0] < 0 || ends[1] < 0) {
    for (int fd : {ends[0], ends[1], state->saved}) {
      if (fd >= 0) ::_close(fd);
    }
    return EMFILE;
  }
  state->reading = ends[0];
  try {
    state->copier = std::thread(passOn, std::ref(*state));
  } catch (const std::system_error &) {
    for (int fd : {ends[0], ends[1], state->saved}) ::_close(fd);
    return EAGAIN;
  }
  // The C runtime's stream for standard output writes to descriptor 1, which
  // is now the pipe's only writing end.
  ::_dup2(ends[1], 1);
  ::_close(ends[1]);
  state_ = std::move(state);
  return 0;
}

int PassedOutput::error() const { return state_ ? state_->error.load() : 0; }

void PassedOutput::finish() {
  if (!state_ || state_->saved < 0) return;
  std::fflush(stdout);
  ::_dup2(state_->saved, 1);
  state_->copier.join();
  ::_close(state_->saved);
  ::_close(state_->reading);
  state_->saved = -1;
}

void setLastError(int error) { ::SetLastError(static_cast<DWORD>(error)); }

unsigned processorsForThisProcess() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// The Windows heap gives large blocks back by itself.
void returnLargeBlocksWhenFreed() {}

}  // namespace errorlog::tool
