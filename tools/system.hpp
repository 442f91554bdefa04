// errorlog tool: what the tool asks of the operating system, behind one
// seam, as the library's own calls are behind errorlog/platform. Each
// system has one file (system_posix.cpp, system_windows.cpp); nothing else
// in the tool includes a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// ---- Errors ----------------------------------------------------------------

// Sets the calling thread's last system error value, which logSysErrMsg
// reports (errno, or on Windows GetLastError's).
void setLastError(int error);

}  // namespace errorlog::tool
