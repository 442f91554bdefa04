// logread: bytes read in blocks cut into lines.
#include "line_splitter.hpp"

#include <cstring>

namespace errorlog::logread {

// Cuts input read in blocks, or bytes viewed in place, into lines that are views of those bytes.
// begin_ and end_ bound what is not yet taken, and offset_ moves in step with begin_. The caller
// fills room(), takes lines until none is whole, and calls rest() once at the end. room() moves
// bytes, so it ends the life of earlier views.
char *LineSplitter::room(std::size_t &size) {
  if (!buffer_) buffer_.reset(new char[size_]);
  // What is left is the start of a line: it moves to the front, out of
  // the bytes viewed too.
  if (begin_ > 0 || data_ != buffer_.get()) {
    if (end_ > begin_) std::memmove(buffer_.get(), data_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    data_ = buffer_.get();
  }
  size = size_ - end_;
  return buffer_.get() + end_;
}

SourceLine LineSplitter::make(std::size_t begin, std::size_t end, bool cut) {
  SourceLine line;
  // offset_ still stands at begin here, so callers advance it only after make().
  line.offset = offset_;
  std::size_t length = end - begin;
  // A cut line ends mid-line, so a CR there is text and stays.
  if (!cut && length > 0 && data_[begin + length - 1] == '\r') --length;
  line.text = std::string_view(data_ + begin, length);
  line.cut = cut;
  return line;
}

bool LineSplitter::nextOther(SourceLine &line) {
  for (;;) {
    const char *from = data_ + begin_;
    const std::size_t held = end_ - begin_;
    const auto *newline = static_cast<const char *>(std::memchr(from, '\n', held));
    if (skipping_) {
      // The LF goes with the skipped bytes; without one, all held bytes go and skipping lasts into
      // the next block.
      const std::size_t skipped = newline != nullptr ? static_cast<std::size_t>(newline - from) + 1 : held;
      begin_ += skipped;
      offset_ += skipped;
      if (newline == nullptr) return false;
      skipping_ = false;
      continue;
    }
    if (newline == nullptr) {
      if (held < kLongestLine) return false;
      line = make(begin_, begin_ + kLongestLine, true);
      begin_ += kLongestLine;
      offset_ += kLongestLine;
      skipping_ = true;
      return true;
    }
    const std::size_t length = static_cast<std::size_t>(newline - from);
    if (length > kLongestLine) {
      line = make(begin_, begin_ + kLongestLine, true);
    } else {
      line = make(begin_, begin_ + length, false);
    }
    // The LF is already held, so even a cut line needs no skipping_: 70000 bytes give 65536 of
    // text and advance 70001.
    begin_ += length + 1;
    offset_ += length + 1;
    return true;
  }
}

bool LineSplitter::rest(SourceLine &line) {
  // The tail of a cut line is no line of its own: its start was already given.
  if (skipping_ || begin_ == end_) {
    skipping_ = false;
    offset_ += end_ - begin_;
    begin_ = end_;
    return false;
  }
  line = make(begin_, end_, false);
  offset_ += end_ - begin_;
  begin_ = end_;
  return true;
}

void LineSplitter::reset(std::uint64_t offset) {
  begin_ = end_ = 0;
  offset_ = offset;
  skipping_ = false;
}

}  // namespace errorlog::logread
