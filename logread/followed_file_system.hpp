// logread: what following a path asks of the operating system: files
// opened with every kind of sharing and told apart, reads at an offset, the
// directory's events where the system has them, and the wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace errorlog::logread::follow {

using Clock = std::chrono::steady_clock;

// Which file a handle or path is: device and inode number on POSIX, volume
// serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity &) const = default;
};

// An open file, closed when it goes.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle() { close(); }
  FileHandle(FileHandle &&other) noexcept : native_(other.native_) { other.native_ = kNone; }
  FileHandle &operator=(FileHandle &&other) noexcept {
    if (this != &other) {
      close();
      native_ = other.native_;
      other.native_ = kNone;
    }
    return *this;
  }
  FileHandle(const FileHandle &) = delete;
  FileHandle &operator=(const FileHandle &) = delete;

  bool isOpen() const { return native_ != kNone; }
  void close();

  // A file descriptor, or a HANDLE's value (INVALID_HANDLE_VALUE is -1).
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;
  Native native() const { return native_; }
  void adopt(Native native) {
    close();
    native_ = native;
  }

 private:
  Native native_ = kNone;
};

enum class Outcome {
  done,
  missing,  // nothing at the path (nor, on POSIX, its directory)
  busy,     // cannot be opened for now: out of descriptors, or (Windows) a deleted file not yet closed everywhere
  failed,   // anything else: reason says what
};

struct OpenedFile {
  FileHandle handle;
  FileIdentity identity;
  bool seekable = true;  // a regular file, read at offsets; else a stream, read as it comes
};

// Opens path for reading, sharing it with writers, renames and deletions. A
// directory fails with the text of EISDIR.
Outcome openForReading(const std::string &path, OpenedFile &file, std::string &reason);

// Which file path names now, without keeping it open where the system
// allows.
Outcome identifyPath(const std::string &path, FileIdentity &identity, std::string &reason);

// Reads a seekable file from offset - checkSize: the first checkSize bytes
// into check, the rest into room; a stream is read as it comes into room
// and check is not used. Returns how many bytes were placed in all, or -1
// with reason.
std::ptrdiff_t readAt(const OpenedFile &file, std::uint64_t offset, char *check, std::size_t checkSize, char *room,
                      std::size_t size, std::string &reason);

// Whether keeping the file open would stop the path from being made again
// (Windows, where a deleted file keeps its name until its last handle is
// closed, on file systems without POSIX deletion).
bool mustLetGo(const OpenedFile &file);

// What the directory of a followed path says happened to its names.
struct NameEvent {
  enum class Kind {
    created,
    movedFrom,      // cookie pairs it with the movedTo of the same rename
    movedTo,
    removed,
    lost,           // the event queue overflowed: some events were dropped
    directoryGone,  // the directory was deleted, moved or unmounted: no more events come
  };
  Kind kind;
  std::string name;
  std::uint32_t cookie = 0;
};

// The watch of a directory and of the file being read (inotify on Linux);
// elsewhere it never watches and the path is only looked at.
class NameWatch {
 public:
  NameWatch() = default;
  ~NameWatch();
  NameWatch(const NameWatch &) = delete;
  NameWatch &operator=(const NameWatch &) = delete;

  // Sets up watching; false where the system has none, or no more for this
  // user.
  bool start();
  // Starts watching directory's names, or again after it was gone; false
  // where that cannot be.
  bool watchDirectory(const std::string &directory);
  bool watchingDirectory() const;
  // Watches file for growth instead of the one watched before, or no file
  // for a closed handle; false where it cannot, and then growth is only
  // found by looking.
  bool watchFile(const FileHandle &file);
  // Becomes readable when an event is queued; -1 for none.
  int descriptor() const;
  // The name events queued so far, in order; growth of the watched file is
  // only a wake-up and is dropped.
  void drain(std::vector<NameEvent> &events);

 private:
#if defined(__linux__)
  int inotify_ = -1;
  int directoryWatch_ = -1;
  int fileWatch_ = -1;
#endif
};

enum class Woken { readable, outputGone, deadline };

// Sleeps until one of descriptors is readable, output reports its reader
// gone, or deadline passes (Clock::time_point::max() never does).
Woken waitForDescriptors(const std::vector<int> &descriptors, int output, Clock::time_point deadline);

}  // namespace errorlog::logread::follow
