// logread: a rotated log's compressed bytes given back as the log's own.
// The compression is told by the data's magic bytes, never by the file's
// name: rotation names files as it likes, and a log line starts with none
// of these bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace errorlog::logread {

enum class Compression { none, gzip, xz, zstd };

// The most bytes compressionOf() needs to tell.
inline constexpr std::size_t kMagicBytes = 6;

// The compression whose magic bytes start the data, from its first
// kMagicBytes (fewer when the data is that short); none for any other data.
Compression compressionOf(std::span<const char> start);
std::string_view nameOf(Compression compression);

// Whether this build reads data of that compression (each is built where
// its library was found).
bool canDecompress(Compression compression);

// Compressed data that cannot be read on: damaged, cut short, or of a
// compression this build lacks. reason says which, for a message.
struct DamagedInput {
  std::string reason;
};

// One compressed stream, given in pieces as they are read, decompressed
// into the caller's buffers. Streams of several members (files compressed
// and appended) are read whole.
class Decompressor {
 public:
  virtual ~Decompressor() = default;
  Decompressor(const Decompressor &) = delete;
  Decompressor &operator=(const Decompressor &) = delete;

  // Decompresses from input into out: returns the bytes written to out and
  // sets used to the input bytes taken. While there is input, one of them
  // is non-zero; with none left, calls with an empty input give what the
  // decompressor still holds, 0 once it holds nothing. inputEnded says no
  // input follows what is given. Throws DamagedInput at data that is not
  // the compression's.
  virtual std::size_t decompress(std::span<const char> input, std::size_t &used, std::span<char> out,
                                 bool inputEnded) = 0;
  // After the last call gave 0 with the input ended: throws DamagedInput
  // when the input ended inside the compressed data.
  virtual void finish() = 0;

  // The decompressor for a compression; throws DamagedInput for one this
  // build cannot read.
  static std::unique_ptr<Decompressor> make(Compression compression);

 protected:
  Decompressor() = default;
};

}  // namespace errorlog::logread
