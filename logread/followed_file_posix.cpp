// logread: following a path on POSIX systems: files by device and inode
// number, read at offsets, and the wait with poll().
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "followed_file_system.hpp"

namespace errorlog::logread::follow {

void FileHandle::close() {
  if (native_ == kNone) return;
  ::close(static_cast<int>(native_));
  native_ = kNone;
}

namespace {

FileIdentity identityOf(const struct stat &status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

Outcome openForReading(const std::string &path, OpenedFile &file, std::string &reason) {
  // Without waiting for a writer, should the path be a FIFO.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return Outcome::missing;
    reason = std::strerror(errno);
    // Out of descriptors, while many moved-away files are held: another
    // try once some are let go.
    return errno == EMFILE || errno == ENFILE ? Outcome::busy : Outcome::failed;
  }
  FileHandle handle;
  handle.adopt(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    reason = std::strerror(errno);
    return Outcome::failed;
  }
  if (S_ISDIR(status.st_mode)) {
    reason = std::strerror(EISDIR);
    return Outcome::failed;
  }
  file.handle = std::move(handle);
  file.identity = identityOf(status);
  file.seekable = S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
  return Outcome::done;
}

Outcome identifyPath(const std::string &path, FileIdentity &identity, std::string &reason) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return Outcome::missing;
    reason = std::strerror(errno);
    return Outcome::failed;
  }
  identity = identityOf(status);
  return Outcome::done;
}

std::ptrdiff_t readAt(const OpenedFile &file, std::uint64_t offset, char *check, std::size_t checkSize, char *room,
                      std::size_t size, std::string &reason) {
  const int fd = static_cast<int>(file.handle.native());
  ssize_t n;
  if (!file.seekable) {
    do {
      n = ::read(fd, room, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  } else {
    // One read for the bytes compared and the new ones, so that both come
    // from the file as it was at one moment.
    iovec parts[2] = {{check, checkSize}, {room, size}};
    do {
      n = ::preadv(fd, parts, 2, static_cast<off_t>(offset - checkSize));
    } while (n < 0 && errno == EINTR);
  }
  if (n < 0) reason = std::strerror(errno);
  return n;
}

bool mustLetGo(const OpenedFile &) { return false; }

#if !defined(__linux__)
// Without inotify the path is only looked at.
NameWatch::~NameWatch() = default;
bool NameWatch::start() { return false; }
bool NameWatch::watchDirectory(const std::string &) { return false; }
bool NameWatch::watchingDirectory() const { return false; }
bool NameWatch::watchFile(const FileHandle &) { return false; }
int NameWatch::descriptor() const { return -1; }
void NameWatch::drain(std::vector<NameEvent> &) {}
#endif

Woken waitForDescriptors(const std::vector<int> &descriptors, int output, Clock::time_point deadline) {
  std::vector<pollfd> polled;
  polled.reserve(descriptors.size() + 1);
  for (const int descriptor : descriptors) polled.push_back({descriptor, POLLIN, 0});
  // No event asked of the output: a pipe's write end reports POLLERR once
  // its read end is closed, a terminal POLLHUP when it hangs up, whatever
  // is asked.
  if (output >= 0) polled.push_back({output, 0, 0});
  for (;;) {
    int timeout = -1;
    if (deadline != Clock::time_point::max()) {
      const Clock::duration left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return Woken::deadline;
      const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      timeout = milliseconds < INT_MAX ? static_cast<int>(milliseconds) : INT_MAX;
    }
    const int ready = ::poll(polled.data(), static_cast<nfds_t>(polled.size()), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // poll() itself failed (no memory): sleep a check's time rather than
      // have the caller's loop spin.
      timespec pause{0, 100 * 1000 * 1000L};
      while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
      }
      return Woken::readable;
    }
    if (output >= 0 && (polled.back().revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return Woken::outputGone;
    if (ready > 0) return Woken::readable;
  }
}

}  // namespace errorlog::logread::follow
