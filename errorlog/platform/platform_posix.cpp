// errorlog: the platform layer on POSIX systems.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Writes all of text to fd: a signal that stops the write, or a write cut
// short, takes another round with what is left. Anything else ends it at
// once, a descriptor that cannot take more now (EAGAIN) included, so the
// rest of the line is dropped and never tried again.
bool writeAll(int fd, const char *text, std::size_t length) noexcept {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// How the log file is opened for every line. O_NONBLOCK keeps a FIFO at the
// path from holding the caller: without a reader the open fails at once
// (ENXIO), and with a reader that stopped reading a line is refused
// (EAGAIN) instead of waited on. Regular files do not heed it. A symbolic
// link at the path is followed, as callers who point a fixed path at the
// current file rely on; where the file may live is the caller's to choose.
constexpr int kLogFileFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK;

// What a log file's open file description shows to F_GETFL: the access mode
// and the status flags of kLogFileFlags.
constexpr int kLogFileStatus = O_WRONLY | O_APPEND | O_NONBLOCK;
constexpr int kStatusMask = O_ACCMODE | O_APPEND | O_NONBLOCK;

// Whether descriptor 1 is free for the next open to take, as far as a look
// can tell: closed, or close-on-exec, which a log file that another thread
// has just opened there is (kLogFileFlags), and a standard output hardly
// ever is.
bool standardOutputLooksFree() noexcept {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFD);
  return flags < 0 || (flags & FD_CLOEXEC) != 0;
}

// Opens the log file for one line; -1, with the reason in error, when it
// cannot be.
//
// The descriptor the caller gets is never 0, 1 or 2: in a process that has
// closed one of them the open returns it, and it is moved above 2 at once.
// From the open to the move the file does sit on that number, and a write
// meant for that stream lands in it. Two looks keep the library's own
// console lines out of it, and no lock is taken that a file line does not
// need:
//
// - Here, while descriptor 1 looks free, the open and the move happen under
//   the stdout stream's lock, which every console line holds, so no console
//   line is written while the file may sit on 1. Taking the lock for every
//   open would put the opens of all threads in a row (a third fewer lines a
//   second from two threads) and hold every file line for as long as a
//   stalled standard output holds a console line.
// - The program may close descriptor 1 between that look and the open, and
//   the file then lands on 1 without the lock. writeConsole looks at
//   descriptor 1 right before it writes, and does not write to such a file
//   (see writeConsole).
//
// What the program itself writes to a closed descriptor 1 or 2 in that
// moment can land in the file: a program that means to drop its standard
// streams should open them on /dev/null, as daemon(3) does, rather than
// close them.
int openForAppend(const char *path, int &error) noexcept {
  const bool locked = standardOutputLooksFree();
  if (locked) ::flockfile(stdout);
  int fd;
  do {
    fd = ::open(path, kLogFileFlags, 0666);
  } while (fd < 0 && errno == EINTR);
  error = errno;
  if (fd >= 0 && fd <= STDERR_FILENO) {
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    error = errno;
    ::close(fd);
    fd = moved;
  }
  if (locked) ::funlockfile(stdout);
  return fd;
}

// Standard output as it is now, on a descriptor of our own above 2, so that
// what the console line goes to cannot change under the write; -1 when
// descriptor 1 is closed, or holds a log file that another thread has just
// opened there and not yet moved.
//
// Such a file is known by two marks. Its open file description has the
// status flags of every log file, which the copy keeps; a standard output
// hardly ever has them, since only appending to a regular file gives
// O_APPEND and nothing sets O_NONBLOCK on one. And descriptor 1, looked at
// after the copy is made, is close-on-exec or closed: the log file opened
// there close-on-exec, then either stayed, or was moved and closed, or gave
// way to another thread's log file. Both marks must be seen, so a standard
// output with one of them still gets its lines.
int pinnedStandardOutput() noexcept {
  const int pinned = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (pinned < 0) return -1;
  const int status = ::fcntl(pinned, F_GETFL);
  if (status >= 0 && (status & kStatusMask) == kLogFileStatus && standardOutputLooksFree()) {
    ::close(pinned);
    return -1;
  }
  return pinned;
}

// Whether fd is a pipe or a FIFO: of what a path can open, the only kind
// whose write raises SIGPIPE (opening a socket by its path fails). Where
// the system cannot say in one cheap call, everything counts as one.
bool isPipe(int fd) noexcept {
#if defined(F_GETPIPE_SZ)
  return ::fcntl(fd, F_GETPIPE_SZ) >= 0;
#else
  static_cast<void>(fd);
  return true;
#endif
}

// Writing to a pipe whose last reader has gone raises SIGPIPE, which ends a
// process that has not asked otherwise. A FIFO whose reader left before the
// open fails the open (ENXIO); one whose reader leaves between the open and
// the write fails here (EPIPE). The line is lost either way, and the process
// must not be: for the length of the write the signal is blocked in this
// thread alone, and one the write raised is taken before the caller's mask
// comes back. Dispositions and other threads are left as they are, and so is
// a caller who blocks the signal already: the signal stays pending for it, as
// after any write of its own.
bool writeWithoutPipeSignal(int fd, const char *text, std::size_t length) noexcept {
  sigset_t pipeSignal;
  sigset_t callers;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  const bool held = ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &callers) == 0;
  const bool written = writeAll(fd, text, length);
  if (!held) return written;
  if (!written && errno == EPIPE && sigismember(&callers, SIGPIPE) == 0) {
    const timespec now{};
    while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &callers, nullptr);
  return written;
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

// A log file that another thread opened on a closed descriptor 1, without
// the lock (see openForAppend), is close-on-exec there until it is moved;
// a standard output that is not close-on-exec is written to as it stands.
// Only a close-on-exec descriptor 1 costs more: it is looked at through a
// copy (pinnedStandardOutput), so that a standard output made close-on-exec
// by its program still gets its lines. The look and the write are two
// system calls, and a console line still lands in a log file if the
// program closes descriptor 1 and another thread's open lands there in
// between; a copy and a look at it for every line would close that gap at
// three more system calls a line (twice the cost of a console line).
bool writeConsole(const char *text, std::size_t length) noexcept {
  ::flockfile(stdout);
  // What the caller's own printing left in the stream goes out first, so
  // the line keeps its place among it.
  std::fflush(stdout);
  bool written = false;
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFD);
  if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
    written = writeAll(STDOUT_FILENO, text, length);
  } else if (flags >= 0) {
    const int console = pinnedStandardOutput();
    written = console >= 0 && writeAll(console, text, length);
    if (console >= 0) ::close(console);
  }
  ::funlockfile(stdout);
  return written;
}

bool probeAppend(const char *path, int &error) noexcept {
  const int fd = openForAppend(path, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool appendLine(const char *path, const char *text, std::size_t length) noexcept {
  int error = 0;
  const int fd = openForAppend(path, error);
  if (fd < 0) return false;
  // One write for the whole line: with O_APPEND, the kernel places it at the
  // end as one piece, so lines of other writers never land inside it. Only a
  // short write (a disk filling up) or a signal takes a second round. A
  // line is shorter than PIPE_BUF, so a pipe takes it whole or not at all.
  const bool written = isPipe(fd) ? writeWithoutPipeSignal(fd, text, length) : writeAll(fd, text, length);
  ::close(fd);
  return written;
}

}  // namespace errorlog::platform
