// Benchmarks: the bare system work that one log line cannot do without,
// written by hand, as the floor the library is measured against.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace errorlog::bench {

// The line the library writes for logErrMsg(h, 0x4030, "cannot open LD %d", 3),
// formatted in one snprintf after reading the clock, the local time and the
// two identifiers the line carries. Returns its length, newline included.
inline int formatFloorLine(char (&line)[257]) {
  const std::time_t now = std::time(nullptr);
  std::tm local;
  ::localtime_r(&now, &local);
  const int pid = static_cast<int>(::getpid());
  const long tid = static_cast<long>(::syscall(SYS_gettid));
  return std::snprintf(line, sizeof line,
                       "%02d/%02d/%04d %02d:%02d:%02d [%s:%d:%ld] ERR cannot open LD %d - (0x%x) %s\n",
                       local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
                       local.tm_sec, "bench", pid, tid, 3, 0x4030u, "logical drive not found");
}

// That line appended to a file as the library appends it: opened, one
// write, closed.
inline void appendFloorLine(const char *path) {
  char line[257];
  const int length = formatFloorLine(line);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (::write(fd, line, static_cast<std::size_t>(length)) < 0) {
    // A benchmark of a full disk measures nothing; the run goes on.
  }
  ::close(fd);
}

// That line on standard output with printf, then flushed.
inline void printFloorLine() {
  const std::time_t now = std::time(nullptr);
  std::tm local;
  ::localtime_r(&now, &local);
  const int pid = static_cast<int>(::getpid());
  const long tid = static_cast<long>(::syscall(SYS_gettid));
  std::printf("%02d/%02d/%04d %02d:%02d:%02d [%s:%d:%ld] ERR cannot open LD %d - (0x%x) %s\n", local.tm_mon + 1,
              local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, "bench", pid, tid, 3,
              0x4030u, "logical drive not found");
  std::fflush(stdout);
}

}  // namespace errorlog::bench
