// Test support: the facts of the system the tests run on.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace errorlog::test {

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool fileExists(const std::string &path);

// Appends text to the file at path as the library appends a line: opened
// (made if missing), written in one call, closed. False unless all of it
// was written.
bool appendOnce(const std::string &path, const std::string &text);

// The identifiers the library prints for the calling process and thread.
long currentProcessId();
long currentThreadId();

// The thread's last system error value, the one logSysErrMsg reports: errno
// on POSIX, GetLastError on Windows.
void setSystemError(int error);
int systemError();

// The lines a "syserr" message makes for error: prefix followed by the
// system's own text for it, as a reader of the output sees them. Windows
// texts end in a line end of their own, so there the line is followed by an
// empty one.
std::vector<std::string> systemErrorLines(const std::string &prefix, int error);

// The error value of a file that cannot be opened because its directory is
// missing (ENOENT on POSIX, ERROR_PATH_NOT_FOUND on Windows).
int missingDirectoryError();

// A moment in local time, by the platform's reentrant conversion.
std::tm toLocalTime(std::time_t moment);

// A moment as the library's timestamps show it in local time,
// "MM/DD/YYYY hh:mm:ss".
std::string localTimestamp(std::time_t moment);

// Whether appends from several handles to one file are each placed at its
// end as one piece, as local file systems do on Linux and Windows. Wine
// places an append with a look at the file's size and a write at that
// offset, so concurrent appenders there overwrite each other's lines.
bool appendsAreAtomic();

// Sets the time zone of the process's local time (the TZ variable) while
// alive, and puts back the one the process had, or none, when it goes, also
// when a failed assertion ends the test early.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string &zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone &) = delete;
  ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

 private:
  std::optional<std::string> saved_;
};

// Sets the TZ variable, or removes it for none, and has local time follow
// it: the platform's part of ScopedTimeZone.
void setTimeZone(const std::optional<std::string> &zone);

}  // namespace errorlog::test
