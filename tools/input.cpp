// errorlog tool: reading standard input or a named file.
#include "input.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "arguments.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

#if defined(_WIN32)
int openForReading(const char *path) { return ::_open(path, _O_RDONLY | _O_BINARY); }
long readSome(int fd, char *buffer, std::size_t size) {
  return ::_read(fd, buffer, static_cast<unsigned>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
}
void closeFd(int fd) { ::_close(fd); }
// True when a read of fd returns at once. A file never waits, a pipe waits
// when it holds nothing; a console is taken to wait always, so that each
// line typed is answered before the next is read.
bool readyToRead(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return false;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return true;
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      return ::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) != 0 && available > 0;
    }
    default:
      return false;
  }
}
#else
int openForReading(const char *path) { return ::open(path, O_RDONLY | O_CLOEXEC); }
long readSome(int fd, char *buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}
void closeFd(int fd) { ::close(fd); }
// True when a read of fd returns at once: bytes are waiting, the writer is
// gone, or fd is a file (which never waits).
bool readyToRead(int fd) {
  pollfd entry{fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&entry, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}
#endif

}  // namespace

Input::Input() : fd_(0), owned_(false), name_("standard input") {
#if defined(_WIN32)
  // Bytes as they are, without the C runtime's CR LF translation.
  ::_setmode(0, _O_BINARY);
#endif
}

Input::Input(const std::string &path) : Input() {
  if (path == "-") return;
  name_ = shown(path);
  fd_ = openForReading(path.c_str());
  if (fd_ < 0) throw inputError("cannot read " + name_ + ": " + std::strerror(errno));
  owned_ = true;
}

Input::~Input() {
  if (owned_) closeFd(fd_);
}

std::size_t Input::read(char *buffer, std::size_t size) {
  if (begin_ < end_) {
    const std::size_t n = std::min(size, end_ - begin_);
    std::memcpy(buffer, buffer_.data() + begin_, n);
    begin_ += n;
    return n;
  }
  // Output is flushed only when the read would wait: a reply then reaches
  // whoever is typing or feeding lines one at a time, while a stream that
  // keeps up costs a write per full buffer of output, not one per read.
  if (!owned_ && !readyToRead(fd_)) std::fflush(stdout);
  const long n = readSome(fd_, buffer, size);
  if (n < 0) throw inputError("cannot read " + name_ + ": " + std::strerror(errno));
  return static_cast<std::size_t>(n);
}

bool Input::fill() {
  buffer_.resize(kBlock);
  begin_ = 0;
  end_ = 0;
  end_ = read(buffer_.data(), buffer_.size());
  return end_ > 0;
}

bool Input::nextWord(std::string &word) {
  word.clear();
  for (;;) {
    if (begin_ == end_ && !fill()) return !word.empty();
    while (begin_ < end_) {
      const char c = buffer_[begin_];
      if (isSpace(c)) {
        ++begin_;
        if (!word.empty()) return true;
        continue;
      }
      const std::size_t start = begin_;
      while (begin_ < end_ && !isSpace(buffer_[begin_])) ++begin_;
      word.append(buffer_.data() + start, begin_ - start);
    }
  }
}

bool Input::nextLine(std::string &line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !fill()) break;
    any = true;
    const char *from = buffer_.data() + begin_;
    const auto *newline = static_cast<const char *>(std::memchr(from, '\n', end_ - begin_));
    if (newline == nullptr) {
      line.append(from, end_ - begin_);
      begin_ = end_;
      continue;
    }
    line.append(from, static_cast<std::size_t>(newline - from));
    begin_ += static_cast<std::size_t>(newline - from) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

std::vector<std::uint8_t> Input::readAll() {
  std::vector<std::uint8_t> bytes;
  char block[kBlock];
  while (const std::size_t n = read(block, sizeof block)) {
    bytes.insert(bytes.end(), block, block + n);
    if (bytes.size() > 0xFFFFFFFFu) throw inputError(name_ + " is larger than 4 GiB");
  }
  return bytes;
}

}  // namespace errorlog::tool
