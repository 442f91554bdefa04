// errorlog tool: reading standard input or a named file, where a read error
// is a failure that names the input rather than an early end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logread/compressed/decompressor.hpp"

namespace errorlog::tool {

class Input {
 public:
  // Standard input, read as bytes. "-" names it too, for file().
  Input();
  // The file at path; one that cannot be opened throws a Failure (exit 2).
  explicit Input(const std::string &path);
  ~Input();
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

  // From here on read() gives a rotated log's own bytes when the input is
  // compressed (gzip, xz or zstd, told by its first bytes, not its name),
  // and its bytes as they are otherwise; returns the compression found.
  // Call it before anything is read. Compressed data that is damaged, cut
  // short or of a compression this build lacks throws a Failure (exit 2)
  // from the read that meets it, once what came before it has been read.
  logread::Compression decompress();
  // The first bytes to come, up to size (fewer only at the end: whole then
  // says so), read ahead and given again by the reads that follow: what
  // tells a log file from another. Call it once, before any read. A
  // failure of a read it made is thrown by the read that reaches it.
  std::string_view peek(std::size_t size, bool &whole);

  // Up to size bytes, 0 at the end. Before waiting on standard input the
  // output written so far is flushed, so that a reply to each line reaches
  // whoever typed it. A read error throws a Failure (exit 2) naming the
  // input and the system's reason.
  std::size_t read(char *buffer, std::size_t size);

  // The next word separated by white space, false at the end.
  bool nextWord(std::string &word);

  // The next line without its LF (nor a CR before it), false at the end.
  // A last line without a newline is a line too.
  bool nextLine(std::string &line);

  // Everything left, when it is at most limit bytes; more throws a Failure
  // (exit 2) that names the limit. A regular file is refused by
  // its size before a byte is read; any other input as soon as it passes
  // the limit, holding no more than that.
  std::vector<std::uint8_t> readAll(std::uint64_t limit);

 private:
  bool fill();
  // read() but for what peek() read ahead.
  std::size_t readOn(char *buffer, std::size_t size);
  // read() of the input's own bytes.
  std::size_t readRaw(char *buffer, std::size_t size);

  int fd_;
  bool owned_;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // The input's own bytes read ahead: the first ones, which tell whether it
  // is compressed, and then the compressed bytes not decompressed yet.
  std::vector<char> raw_;
  std::size_t rawBegin_ = 0;
  std::size_t rawEnd_ = 0;
  bool rawEnded_ = false;
  std::unique_ptr<logread::Decompressor> decompressor_;
  // What peek() read, and how much of it read() has given.
  std::vector<char> peeked_;
  std::size_t peekedBegin_ = 0;
  std::exception_ptr peekFailure_;
  bool peekedAll_ = false;  // it met the end
};

}  // namespace errorlog::tool
