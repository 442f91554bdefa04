// logread: a log file followed by its path, read as it grows and on across
// rotation: every file that was at the path is read whole, once, in the
// order the files came to the path.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "line_splitter.hpp"

namespace errorlog::logread {

class FollowedFile;

enum class WaitResult {
  news,        // a followed file may have something new: poll every one of them
  timeout,     // the caller's time passed and nothing happened
  outputGone,  // the reader of the output descriptor is gone
};

// Sleeps until one of files may have news, timeoutMs pass (a negative
// timeout never passes), or the reader of output is gone. output is a file
// descriptor, -1 for none; only a pipe's write end (POSIX) whose read end
// has been closed, or a terminal that hung up, reports that its reader is
// gone: a regular file never does, and on Windows nothing is reported (a
// write there fails instead).
WaitResult waitForNews(std::span<FollowedFile *const> files, int timeoutMs, int output = -1);

// The files at one path, one after the other. The library writes its log
// by opening the file, appending one whole line and closing it, for every
// line; rotation renames or deletes the file and the next line creates it
// again. So a file keeps growing for a moment after it has left the path,
// from writers that opened it just before, and several files may come and
// go between two looks at the path.
//
// A file that leaves the path is kept open and read until
// kRetireMilliseconds have passed since it left, or since it last grew
// after it had been read to its end; the next file, held open meanwhile,
// is read after it. On Linux the path's directory is watched (inotify), so that a
// new file is opened as soon as it is made, and one that was moved away
// within the directory before it was opened is found by its new name; the
// path is also looked at every kWatchedCheckMilliseconds, for what the
// events do not tell (a directory on a network file system). Elsewhere, or
// where no watch can be had, the path is looked at every
// kCheckMilliseconds, and a file that came and went between two looks is
// not seen.
class FollowedFile {
 public:
  static constexpr int kCheckMilliseconds = 100;
  static constexpr int kWatchedCheckMilliseconds = 1000;
  static constexpr int kRetireMilliseconds = 1000;
  // How many bytes before the position read so far are compared with what
  // the file holds there now: a file cut short and written again past that
  // position differs there from the one that was read.
  static constexpr std::size_t kComparedBytes = 256;

  enum class Discovery {
    events,   // watch the directory where the system allows it
    polling,  // only look at the path every kCheckMilliseconds
  };

  // Which file is read: device and inode number on POSIX, volume serial
  // number and file index on Windows.
  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const Identity &) const = default;
  };

  // Where an earlier reader of the path stopped: the file it read, told by
  // its identity and its first bytes (an inode number freed by a deleted
  // file is soon given to a new one), and the offset it had read to.
  struct Resume {
    Identity identity;
    std::string head;
    std::uint64_t position = 0;
  };

  // Follows path, which need not exist yet: it is read once it does. A path
  // that cannot be read for another reason (a directory, no permission)
  // throws InputError.
  explicit FollowedFile(const std::string &path, Discovery discovery = Discovery::events);
  // The same, read on from resume.position when the file at the path is
  // resume's file, identity, head and all, and holds that many bytes; from
  // its start otherwise.
  FollowedFile(const std::string &path, const Resume &resume, Discovery discovery = Discovery::events);
  ~FollowedFile();
  FollowedFile(const FollowedFile &) = delete;
  FollowedFile &operator=(const FollowedFile &) = delete;

  enum class Event {
    data,       // bytes were added to the splitter
    none,       // nothing new yet
    replaced,   // the file read so far is done with: what follows is the next file's, from its start
    truncated,  // the file was cut short or written again: it is read again from its start
  };
  // Reads what has been added, or goes on to the next file. Call it until it
  // returns none, taking the splitter's lines after each data. On replaced
  // and truncated no bytes were added: take the splitter's rest(), then
  // reset(0). A file that cannot be opened or read throws InputError.
  Event poll(LineSplitter &lines);

  // Whether the file at the path was resume's, so that reading goes on from
  // its position.
  bool resumed() const;
  // The file the last data came from, until poll() says replaced; false
  // before any is open.
  bool reading(Identity &identity) const;

 private:
  friend WaitResult waitForNews(std::span<FollowedFile *const>, int, int);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace errorlog::logread
