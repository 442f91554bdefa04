// errorlog tool: bytes read in blocks cut into lines, without copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace errorlog::tool {

struct SourceLine {
  std::string_view text;    // without its LF, nor a CR before it
  std::uint64_t offset = 0; // of its first byte in the input
  bool cut = false;         // longer than kLongestLine: the rest was skipped
};

// Read into room(), tell added() how many bytes came, then take lines with
// next() until it returns false. A view stays valid until the next room().
// A line longer than kLongestLine is given as its first kLongestLine bytes,
// marked cut, and the rest of it is skipped, so that memory stays bounded
// whatever the input.
class LineSplitter {
 public:
  static constexpr std::size_t kBlock = 1 << 20;
  static constexpr std::size_t kLongestLine = 1 << 16;

  LineSplitter() : buffer_(kBlock + kLongestLine) {}

  // Where the next read goes, and how much it may take.
  char *room(std::size_t &size);
  void added(std::size_t n) { end_ += n; }

  // The next whole line (one that ends in LF).
  bool next(SourceLine &line);
  // The last line when it has no LF, once the input has ended.
  bool rest(SourceLine &line);
  // Drops what is buffered; the input starts again at offset.
  void reset(std::uint64_t offset);

 private:
  SourceLine make(std::size_t begin, std::size_t end, bool cut);

  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;  // the input's offset of buffer_[begin_]
  bool skipping_ = false;     // inside the rest of a cut line
};

}  // namespace errorlog::tool
