// logread: a log file read as it grows, and on across rotation: the
// path is opened again when another file takes its place or the file is cut
// shorter than what was read.
#pragma once

#include <cstdint>
#include <string>

#include "line_splitter.hpp"

namespace errorlog::logread {

class FollowedFile {
 public:
  // How often a followed file that has nothing new is looked at again.
  static constexpr int kPollMilliseconds = 100;

  // Opens path; one that cannot be opened throws a Failure (exit 2).
  explicit FollowedFile(const std::string &path);
  ~FollowedFile();
  FollowedFile(const FollowedFile &) = delete;
  FollowedFile &operator=(const FollowedFile &) = delete;

  enum class Event {
    data,      // bytes were added to the splitter
    none,      // nothing new yet
    replaced,  // the path names another file now, which is open from its start
    truncated, // the file was cut: it is read again from its start
  };
  // Reads what has been added. On replaced and truncated, the lines of the
  // old contents are all read: take the splitter's rest(), then reset(0).
  // A read error throws a Failure (exit 2).
  Event poll(LineSplitter &lines);

  // Waits kPollMilliseconds.
  static void pause();

 private:
  std::string path_;
  std::string name_;
#if defined(_WIN32)
  void *handle_;                // the open file's HANDLE, or INVALID_HANDLE_VALUE
  std::uint32_t volume_ = 0;    // which file it is: its volume's serial number
  std::uint64_t fileIndex_ = 0; // and its index on that volume
#else
  int fd_ = -1;
#endif
  std::uint64_t position_ = 0;
};

}  // namespace errorlog::logread
