// errorlog: the one place that knows the operating system.
//
// Everything the library needs of the system beyond standard C and C++:
// process and thread identifiers, the thread's last error value and its
// text, local time, writing one line to standard output or appending it to
// a file, and whether callers' long double arguments can be formatted.
#pragma once

#include <cstddef>
#include <ctime>

namespace errorlog::platform {

// Whether the caller's long double arguments (conversions with the L length
// modifier, %Lf, %Lg and the rest) reach the formatter as the type it reads.
// On Windows they cannot be trusted to: the library's C99 formatter takes the
// 80-bit type, which callers built by MinGW pass by reference, while callers
// built by Visual C++ have a 64-bit long double and pass its value. The
// library cannot tell the two apart, and reading one as the other takes a
// double's bits for an address. Elsewhere every compiler for the platform
// agrees with the C library on the type.
#if defined(_WIN32)
inline constexpr bool kLongDoubleArgumentsMatch = false;
#else
inline constexpr bool kLongDoubleArgumentsMatch = true;
#endif

// The identifiers printed in every line.
int processId() noexcept;
long threadId() noexcept;

// Restores the thread's error values when it goes out of scope, so a caller
// can log and then still report the error it was about to report. errno is
// kept on every platform, since the C runtime sets it everywhere.
class LastErrorGuard {
 public:
  LastErrorGuard() noexcept;
  ~LastErrorGuard();
  LastErrorGuard(const LastErrorGuard &) = delete;
  LastErrorGuard &operator=(const LastErrorGuard &) = delete;

  // The system's last error value as it was when the guard was made.
  int saved() const noexcept { return systemError_; }

 private:
  // Read first: on Windows, reaching errno goes through the C runtime's
  // per-thread data, which must not get the chance to touch the last error.
  int systemError_;
  int errno_;
};

// The system's text for an error value, written into out with a NUL and
// taken as the system gives it (line end included, where it has one).
// Returns its length; 0, with out empty, when there is no text or it does
// not fit in size bytes.
std::size_t systemErrorText(int error, char *out, std::size_t size) noexcept;

// The current local time; false when the clock or its conversion fails.
bool localTime(std::tm &out) noexcept;

// Writes text, a whole line with its newline, to standard output, after
// whatever the caller's own use of the stdout stream left in its buffer, in
// one write where the system takes it whole. The stdout stream's lock is
// held throughout, so lines of concurrent threads never mix; a write cut
// short or interrupted by a signal goes on with the rest. Returns false
// when the line could not be written (standard output closed, full, or not
// taking more now): it is lost, never written later.
bool writeConsole(const char *text, std::size_t length) noexcept;

// Opens path for appending, creating it when missing, and closes it again,
// as appendLine opens it. On failure returns false with the system's last
// error value in error.
bool probeAppend(const char *path, int &error) noexcept;

// Appends text, a whole line with its newline, to path in one write: opened
// for appending (created when missing, shared with other writers), written
// and closed. Returns false when the line could not be written; what part
// of it was written stays. On POSIX systems the descriptor is never 0, 1
// or 2, and a FIFO at the path never holds the caller: without a reader the
// open fails, and a line it cannot take now is refused. A reader that has
// gone raises no SIGPIPE; a file-size limit raises SIGXFSZ as any write
// past it does.
bool appendLine(const char *path, const char *text, std::size_t length) noexcept;

}  // namespace errorlog::platform
