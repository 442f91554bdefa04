// logread: bytes read in blocks cut into lines, without copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace errorlog::logread {

struct SourceLine {
  std::string_view text;    // without its LF, nor a CR before it
  std::uint64_t offset = 0; // of its first byte in the input
  bool cut = false;         // longer than kLongestLine: the rest was skipped
};

// Read into room(), tell added() how many bytes came, then take lines with
// next() until it returns false. A view stays valid until the next room().
// Bytes the caller already holds are read in place instead: view() them,
// then next() as above; what of them next() left (a line's start with no
// LF yet) is copied into the splitter's room at the next room().
// A line longer than kLongestLine is given as its first kLongestLine bytes,
// marked cut, and the rest of it is skipped, so that memory stays bounded
// whatever the input.
class LineSplitter {
 public:
  static constexpr std::size_t kBlock = 1 << 20;
  static constexpr std::size_t kLongestLine = 1 << 16;

  // block: the most bytes a read takes, kBlock unless many inputs are
  // read at once.
  // The room is made at the first room(): a splitter that only views
  // bytes has none.
  explicit LineSplitter(std::size_t block = kBlock) : size_(block + kLongestLine) {}

  // Where the next read goes, and how much it may take.
  char *room(std::size_t &size);
  void added(std::size_t n) { end_ += n; }
  // The next bytes of the input, which must outlive the lines taken from
  // them; nothing may be buffered (next() returned false after the last
  // added() or view(), or reset()).
  void view(const char *bytes, std::size_t size) {
    data_ = bytes;
    begin_ = 0;
    end_ = size;
  }

  // The next whole line (one that ends in LF). Inline for the common line,
  // whole and not too long, so that a line costs no call but memchr's.
  bool next(SourceLine &line) {
    if (!skipping_) {
      const char *const from = data_ + begin_;
      const auto *newline = static_cast<const char *>(std::memchr(from, '\n', end_ - begin_));
      if (newline != nullptr && static_cast<std::size_t>(newline - from) <= kLongestLine) {
        const auto length = static_cast<std::size_t>(newline - from);
        line.text = std::string_view(from, length > 0 && from[length - 1] == '\r' ? length - 1 : length);
        line.offset = offset_;
        line.cut = false;
        begin_ += length + 1;
        offset_ += length + 1;
        return true;
      }
    }
    return nextOther(line);
  }
  // The last line when it has no LF, once the input has ended.
  bool rest(SourceLine &line);
  // Drops what is buffered; the input starts again at offset.
  void reset(std::uint64_t offset);

 private:

  // next() for all other cases: a cut line, the rest of one, no whole line.
  bool nextOther(SourceLine &line);
  SourceLine make(std::size_t begin, std::size_t end, bool cut);

  std::size_t size_;
  // Not a vector, which would zero its bytes first: a megabyte of stores
  // before any input is read.
  std::unique_ptr<char[]> buffer_;
  const char *data_ = "";  // buffer_, or the bytes viewed (never null, for memchr)
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;  // the input's offset of data_[begin_]
  bool skipping_ = false;     // inside the rest of a cut line
};

}  // namespace errorlog::logread
