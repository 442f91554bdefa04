// errorlog tool: a log file read as it grows and across rotation.
#include "followed_file.hpp"

#include <cerrno>
#include <cstring>

#include "report.hpp"

#if defined(_WIN32)

namespace errorlog::tool {

// Rotation on Windows needs files opened to be renamed under the reader
// (FILE_SHARE_DELETE) and identities from GetFileInformationByHandle; the
// tool does not do that yet.
FollowedFile::FollowedFile(const std::string &path) : path_(path) {
  throw usageError("parse: --follow is not available on Windows");
}
FollowedFile::~FollowedFile() = default;
FollowedFile::Event FollowedFile::poll(LineSplitter &) { return Event::none; }
void FollowedFile::pause() {}

}  // namespace errorlog::tool

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace errorlog::tool {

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

}  // namespace errorlog::tool

#endif
