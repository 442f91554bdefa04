// errorlog tool: what the tool asks of the operating system, behind one
// seam, as the library's own calls are behind errorlog/platform. Each
// system has one file (system_posix.cpp, system_windows.cpp); nothing else
// in the tool includes a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace errorlog::tool {

// ---- Reading ---------------------------------------------------------------

// Opens path for reading as bytes: a descriptor, or -1 with errno set.
int openForReading(const std::string &path);

// Up to size bytes of fd: how many were read, 0 at its end, or -1 with errno
// set. A read stopped by a signal is tried again.
long readSome(int fd, char *buffer, std::size_t size);

void closeDescriptor(int fd);

// Whether a read of fd would return at once: bytes are waiting, the writer
// is gone, or fd is a file. A terminal (a console) is taken to wait.
bool readWouldNotWait(int fd);

// Standard input read as the bytes it holds, without line ends translated.
void readStandardInputAsBytes();

// The size of the regular file open as fd, or nothing for anything else (a
// pipe, a terminal, a device such as /dev/zero), whose size is known only
// once it is read.
std::optional<std::uint64_t> regularFileSize(int fd);

// Whether reading path (or standard input, for "-") from where it stands
// gives the file's own offsets, counted from the returned start: true for a
// regular file.
bool fileOffsets(const std::string &path, std::uint64_t &start);

// ---- Writing ---------------------------------------------------------------

// Asks for room for bytes in standard output's pipe, where the system lets
// a pipe grow; changes nothing for anything but a pipe.
void enlargeOutputPipe(std::size_t bytes);

// Whether standard output is a pipe whose reader has closed it, so that
// every write is lost; false for anything else, and where the system cannot
// tell.
bool outputReaderGone();

// Standard output as the library writes it, passed on by the tool so that a
// write that fails is seen: the library writes its console lines straight to
// descriptor 1 and drops, unseen, one it cannot write. While a PassedOutput
// is started, descriptor 1 is a pipe whose other end a thread of the tool
// copies to the real standard output, every write checked; the bytes and
// their order are the library's own.
class PassedOutput {
 public:
  PassedOutput();
  ~PassedOutput();  // finishes, if started
  PassedOutput(const PassedOutput &) = delete;
  PassedOutput &operator=(const PassedOutput &) = delete;

  // Starts passing. The system's error number when standard output is not
  // open (EBADF) or no pipe or thread could be had; then standard output is
  // as it was, and 0 is returned only on success.
  int start();
  // The system's error number of the first write to standard output that
  // failed so far, or 0. What comes after a failed write is read and
  // dropped, so that the library is never held up.
  int error() const;
  // Waits until all that was written is passed on and puts standard output
  // back; then error() is final.
  void finish();

  // The pipe, the thread and what it found: the system's file alone
  // defines it.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

// ---- Processors ------------------------------------------------------------

// The processors this process may run on: fewer than the machine's when it
// was started pinned to some (taskset, a container's CPU set). At least 1.
unsigned processorsForThisProcess();

// ---- Memory ----------------------------------------------------------------

// Blocks of a few hundred kilobytes and more are given back to the system
// when freed, rather than kept for the thread that freed them: a reader of
// many chunks on several threads frees large blocks all the time, and the C
// library's per-thread pools would otherwise keep each thread's largest.
// Nothing where the C library has no such setting.
void returnLargeBlocksWhenFreed();

// ---- Shipping --------------------------------------------------------------
// What ship asks of the system; ship is built on POSIX systems alone, so
// these have no Windows side yet.

// The name this machine goes by, or empty when the system does not say.
std::string hostName();

// The device and index (inode number) of the regular file at path, links
// followed; nothing for anything else or when there is no such file.
struct FileNumbers {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
};
std::optional<FileNumbers> regularFileNumbers(const std::string &path);

// Up to size bytes of fd from offset, leaving its position alone: how many
// were read, 0 at its end, or -1 with errno set.
long readAt(int fd, char *buffer, std::size_t size, std::uint64_t offset);

// The names in directory, without "." and ".."; empty when it cannot be
// read.
std::vector<std::string> directoryNames(const std::string &directory);

// Puts text at path so that the file there is whole, old or new, whatever
// happens, and the new one is there after a crash once this has returned:
// written to a temporary file beside it, flushed, renamed over it, and the
// directory flushed. Null on success, else the step that failed ("writing",
// ...) with errno set.
const char *replaceFileDurably(const std::string &path, const std::string &text);

// SIGTERM and SIGINT from now on only ask the command to stop, which
// stopAsked() then says; a wait in a system call they come in ends.
void catchStopSignals();
bool stopAsked();

// A shared library loaded by its name, kept until the tool exits, and the
// address of one of its functions; null with the system's reason in error.
void *loadLibrary(const char *name, std::string &error);
void *librarySymbol(void *library, const char *name);

// ---- Errors ----------------------------------------------------------------

// Sets the calling thread's last system error value, which logSysErrMsg
// reports (errno, or on Windows GetLastError's).
void setLastError(int error);

}  // namespace errorlog::tool
