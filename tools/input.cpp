// errorlog tool: reading standard input or a named file.
#include "input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "arguments.hpp"
#include "report.hpp"
#include "system.hpp"

namespace errorlog::tool {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
// Compressed bytes read at a time: a rotated log's block of about a
// megabyte once decompressed.
constexpr std::size_t kRawBlock = 256 * 1024;
constexpr std::size_t kSniffRaw = 4 * 1024;

}  // namespace

Input::Input() : fd_(0), owned_(false), name_("standard input") { readStandardInputAsBytes(); }

Input::Input(const std::string &path) : Input() {
  if (path == "-") return;
  name_ = shown(path);
  fd_ = openForReading(path);
  if (fd_ < 0) throw inputError("cannot read " + name_ + ": " + std::strerror(errno));
  owned_ = true;
}

Input::~Input() {
  if (owned_) closeDescriptor(fd_);
}

logread::Compression Input::decompress() {
  // A few bytes tell; the room for compressed bytes read ahead is taken
  // only for a compressed input, so that a merge of hundreds of plain
  // files holds little for each.
  raw_.resize(kSniffRaw);
  while (rawEnd_ < logread::kMagicBytes) {
    const std::size_t n = readRaw(raw_.data() + rawEnd_, raw_.size() - rawEnd_);
    if (n == 0) {
      rawEnded_ = true;
      break;
    }
    rawEnd_ += n;
  }
  const logread::Compression compression = logread::compressionOf({raw_.data(), rawEnd_});
  if (compression != logread::Compression::none) {
    try {
      decompressor_ = logread::Decompressor::make(compression);
      raw_.resize(kRawBlock);
    } catch (const logread::DamagedInput &damaged) {
      throw inputError("cannot read " + name_ + ": " + damaged.reason);
    }
  }
  return compression;
}

std::string_view Input::peek(std::size_t size, bool &whole) {
  peeked_.resize(size);
  std::size_t got = 0;
  whole = false;
  try {
    while (got < size) {
      const std::size_t n = readOn(peeked_.data() + got, size - got);
      if (n == 0) {
        whole = true;
        break;
      }
      got += n;
    }
  } catch (...) {
    peekFailure_ = std::current_exception();
  }
  peekedAll_ = whole;
  peeked_.resize(got);
  return {peeked_.data(), got};
}

std::size_t Input::read(char *buffer, std::size_t size) {
  if (peekedBegin_ < peeked_.size()) {
    const std::size_t n = std::min(size, peeked_.size() - peekedBegin_);
    std::memcpy(buffer, peeked_.data() + peekedBegin_, n);
    peekedBegin_ += n;
    return n;
  }
  if (peekFailure_) std::rethrow_exception(std::exchange(peekFailure_, nullptr));
  if (peekedAll_) return 0;
  return readOn(buffer, size);
}

std::size_t Input::readOn(char *buffer, std::size_t size) {
  if (!decompressor_) {
    // The first bytes, read ahead to tell a compressed input, come first.
    if (rawBegin_ < rawEnd_) {
      const std::size_t n = std::min(size, rawEnd_ - rawBegin_);
      std::memcpy(buffer, raw_.data() + rawBegin_, n);
      rawBegin_ += n;
      return n;
    }
    return rawEnded_ ? 0 : readRaw(buffer, size);
  }
  try {
    for (;;) {
      if (rawBegin_ == rawEnd_ && !rawEnded_) {
        rawBegin_ = 0;
        rawEnd_ = readRaw(raw_.data(), raw_.size());
        rawEnded_ = rawEnd_ == 0;
      }
      std::size_t used = 0;
      const std::size_t n =
          decompressor_->decompress({raw_.data() + rawBegin_, rawEnd_ - rawBegin_}, used, {buffer, size}, rawEnded_);
      rawBegin_ += used;
      if (n > 0) return n;
      if (rawBegin_ == rawEnd_ && rawEnded_) {
        decompressor_->finish();
        return 0;
      }
      if (used == 0 && rawBegin_ < rawEnd_) throw logread::DamagedInput{"the decompressor makes no progress"};
    }
  } catch (const logread::DamagedInput &damaged) {
    throw inputError("cannot read " + name_ + ": " + damaged.reason);
  }
}

std::size_t Input::readRaw(char *buffer, std::size_t size) {
  if (begin_ < end_) {
    const std::size_t n = std::min(size, end_ - begin_);
    std::memcpy(buffer, buffer_.data() + begin_, n);
    begin_ += n;
    return n;
  }
  // Output is flushed only when the read would wait: a reply then reaches
  // whoever is typing or feeding lines one at a time, while a stream that
  // keeps up costs a write per full buffer of output, not one per read.
  if (!owned_ && !readWouldNotWait(fd_)) std::fflush(stdout);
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

std::vector<std::uint8_t> Input::readAll(std::uint64_t limit) {
  const auto tooLarge = [&] {
    return inputError("cannot read " + name_ + ": it holds more than " + std::to_string(limit) + " bytes");
  };
  std::vector<std::uint8_t> bytes;
  if (const auto size = regularFileSize(fd_)) {
    // What is left of it, from where it stands.
    if (*size > limit) throw tooLarge();
    bytes.reserve(static_cast<std::size_t>(*size));
  }
  std::vector<char> block(kBlock);
  while (const std::size_t n = read(block.data(), block.size())) {
    if (n > limit - bytes.size()) throw tooLarge();
    // Grown as a vector grows, but never past the limit.
    if (bytes.capacity() - bytes.size() < n) {
      const std::uint64_t grown = std::max<std::uint64_t>(bytes.size() + n, 2 * std::uint64_t{bytes.capacity()});
      bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(grown, limit)));
    }
    bytes.insert(bytes.end(), block.data(), block.data() + n);
  }
  return bytes;
}

}  // namespace errorlog::tool
