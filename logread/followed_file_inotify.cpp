// logread: the directory of a followed path and the file being read,
// watched with inotify (Linux).
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "followed_file_system.hpp"

namespace errorlog::logread::follow {

NameWatch::~NameWatch() {
  if (inotify_ >= 0) ::close(inotify_);
}

bool NameWatch::start() {
  if (inotify_ < 0) inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return inotify_ >= 0;
}

bool NameWatch::watchDirectory(const std::string &directory) {
  if (inotify_ < 0) return false;
  // Names made, moved and deleted; the directory's own end, after which its
  // names are no longer the path's.
  constexpr std::uint32_t kMask =
      IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  directoryWatch_ = ::inotify_add_watch(inotify_, directory.c_str(), kMask);
  return directoryWatch_ >= 0;
}

bool NameWatch::watchingDirectory() const { return directoryWatch_ >= 0; }

bool NameWatch::watchFile(const FileHandle &file) {
  if (inotify_ < 0) return false;
  if (fileWatch_ >= 0) ::inotify_rm_watch(inotify_, fileWatch_);
  fileWatch_ = -1;
  if (!file.isOpen()) return false;
  // By the descriptor, not by a name, which may lead to another file by
  // now: the link in /proc leads to the open file, renamed or deleted.
  char link[40];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", static_cast<int>(file.native()));
  fileWatch_ = ::inotify_add_watch(inotify_, link, IN_MODIFY);
  return fileWatch_ >= 0;
}

int NameWatch::descriptor() const { return inotify_; }

void NameWatch::drain(std::vector<NameEvent> &events) {
  if (inotify_ < 0) return;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char *const name = buffer + at + sizeof event;
      at += sizeof event + event.len;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        events.push_back({NameEvent::Kind::lost, {}, 0});
        continue;
      }
      if (event.wd == fileWatch_ && (event.mask & IN_IGNORED) != 0) fileWatch_ = -1;
      if (event.wd != directoryWatch_) continue;
      if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
        if ((event.mask & IN_IGNORED) == 0) ::inotify_rm_watch(inotify_, directoryWatch_);
        directoryWatch_ = -1;
        events.push_back({NameEvent::Kind::directoryGone, {}, 0});
        continue;
      }
      if ((event.mask & IN_ISDIR) != 0 || event.len == 0) continue;
      NameEvent named{NameEvent::Kind::created, std::string(name, ::strnlen(name, event.len)), event.cookie};
      if ((event.mask & IN_MOVED_FROM) != 0) {
        named.kind = NameEvent::Kind::movedFrom;
      } else if ((event.mask & IN_MOVED_TO) != 0) {
        named.kind = NameEvent::Kind::movedTo;
      } else if ((event.mask & IN_DELETE) != 0) {
        named.kind = NameEvent::Kind::removed;
      } else if ((event.mask & IN_CREATE) == 0) {
        continue;
      }
      events.push_back(std::move(named));
    }
  }
}

}  // namespace errorlog::logread::follow
