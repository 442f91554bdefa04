// errorlog tool: JSON objects written into a buffer.
#include "json_line.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#include "logread/text/hex.hpp"
#include "logread/text/utf8.hpp"
#include "logread/text/words.hpp"

namespace errorlog::tool {

namespace {

using namespace logread::text;

// What a byte needs: 0 none, 1 an escape, 2 a look at the UTF-8 sequence
// it may start.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < 0x20; ++i) table[i] = 1;
  table['"'] = 1;
  table['\\'] = 1;
  for (std::size_t i = 0x80; i < 0x100; ++i) table[i] = 2;
  return table;
}();

char *writeEscape(char *to, unsigned char byte) {
  char short_ = 0;
  switch (byte) {
    case '"': short_ = '"'; break;
    case '\\': short_ = '\\'; break;
    case '\n': short_ = 'n'; break;
    case '\r': short_ = 'r'; break;
    case '\t': short_ = 't'; break;
    default: break;
  }
  *to++ = '\\';
  if (short_ != 0) {
    *to++ = short_;
    return to;
  }
  const char escape[] = {'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
  std::memcpy(to, escape, sizeof escape);
  return to + sizeof escape;
}

// The byte at from, or the UTF-8 sequence it starts, written at to;
// advances from past what it read.
char *writeOne(char *to, const char *&from, const char *end) {
  const auto byte = static_cast<unsigned char>(*from);
  const std::uint8_t kind = kByteClass[byte];
  if (kind == 0) {
    *to++ = static_cast<char>(byte);
    ++from;
    return to;
  }
  if (kind == 2) {
    const std::string_view rest(from, static_cast<std::size_t>(end - from));
    if (const std::size_t length = decodeUtf8(rest).length; length != 0) {
      std::memcpy(to, from, length);
      from += length;
      return to + length;
    }
  }
  ++from;
  return writeEscape(to, byte);
}

// The clean-run scan reads kChunk bytes a step: one SSE2 register where
// there is one (every x86-64), a word elsewhere. chunkFlags gives bit i
// set where byte i of the chunk at from needs a look.
#if defined(ERRORLOG_SSE2)
constexpr std::size_t kChunk = 16;

unsigned chunkFlags(const char *from) {
  return static_cast<unsigned>(_mm_movemask_epi8(escapeBytes16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)))));
}

void copyChunk(char *to, const char *from) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
}
#else
constexpr std::size_t kChunk = 8;

unsigned chunkFlags(const char *from) {
  if constexpr (std::endian::native == std::endian::little) {
    return gatherHighBits(escapeBytes8(load8(from)));
  } else {
    unsigned flags = 0;
    for (std::size_t i = 0; i < kChunk; ++i) {
      if (kByteClass[static_cast<unsigned char>(from[i])] != 0) flags |= 1u << i;
    }
    return flags;
  }
}

void copyChunk(char *to, const char *from) { std::memcpy(to, from, kChunk); }
#endif

// The first of the flags, kChunk for none.
std::size_t firstFlagged(unsigned flags) { return static_cast<std::size_t>(std::countr_zero(flags | 1u << kChunk)); }

// A string shorter than a chunk: copied whole when no byte needs a look,
// which two overlapping words or half-words tell. size is not 0.
char *writeShort(char *to, const char *from, const char *end) {
  const auto size = static_cast<std::size_t>(end - from);
  bool clean;
  if (size >= 8) {
    clean = (escapeBytes8(load8(from)) | escapeBytes8(load8(end - 8))) == 0;
  } else if (size >= 4) {
    clean = escapeBytes8(load4(from) | load4(end - 4) << 32) == 0;
  } else {
    // First, middle and last cover every byte of up to three.
    clean = (kByteClass[static_cast<unsigned char>(from[0])] | kByteClass[static_cast<unsigned char>(from[size / 2])] |
             kByteClass[static_cast<unsigned char>(end[-1])]) == 0;
  }
  if (clean) {
    copyBytes(to, from, size);
    return to + size;
  }
  while (from < end) to = writeOne(to, from, end);
  return to;
}

// "00" to "99", for writing two digits a step.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

}  // namespace

char *writeJsonString(char *to, std::string_view bytes) {
  *to++ = '"';
  const char *from = bytes.data();
  const char *const end = from + bytes.size();
  if (bytes.size() < kChunk) {
    if (!bytes.empty()) to = writeShort(to, from, end);
    *to++ = '"';
    return to;
  }
  // Log text is mostly plain ASCII: a chunk a step is copied as it is, and
  // from the first byte in it that needs a look the step starts again after
  // that byte (or its sequence). The chunk's bytes past that one are
  // written over; to has room, as each byte may take six.
  while (static_cast<std::size_t>(end - from) >= kChunk) {
    const std::size_t clean = firstFlagged(chunkFlags(from));
    copyChunk(to, from);
    to += clean;
    from += clean;
    if (clean < kChunk) to = writeOne(to, from, end);
  }
  // Fewer than a chunk left: the last chunk of the string, which overlaps
  // bytes written already, tells which of them need a look. When none of
  // the overlapped ones does, they were written as they are and the chunk
  // can be copied over them again.
  const char *const last = end - kChunk;
  while (from < end) {
    const unsigned flags = chunkFlags(last);
    const auto written = static_cast<std::size_t>(from - last);
    const std::size_t clean = firstFlagged(flags >> written << written);
    if (firstFlagged(flags) >= written) {
      copyChunk(to - written, last);
    } else {
      copyBytes(to, from, clean - written);
    }
    to += clean - written;
    from = last + clean;
    if (from < end) to = writeOne(to, from, end);
  }
  *to++ = '"';
  return to;
}

char *JsonLine::writeNumber(char *to, std::uint64_t value) {
  // Two digits a step from the end of a scratch buffer, then copied: that
  // costs less than counting the digits first.
  char digits[20];
  char *at = digits + sizeof digits;
  while (value >= 100) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (value >= 10) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[2 * value], 2);
  } else {
    *--at = static_cast<char>('0' + value);
  }
  const auto length = static_cast<std::size_t>(digits + sizeof digits - at);
  copyBytes(to, at, length);
  return to + length;
}

void JsonLine::append(std::string_view lines) {
  if (stream_ == nullptr && size_ - kept_ < lines.size()) makeRoom(lines.size());
  if (size_ - kept_ < lines.size()) {
    flush();
    // Larger than the block (a long dump's object): straight through.
    if (lines.size() > size_) {
      std::fwrite(lines.data(), 1, lines.size(), stream_);
      return;
    }
  }
  std::memcpy(buffer_.get() + kept_, lines.data(), lines.size());
  kept_ += lines.size();
}

void JsonLine::flush() {
  if (stream_ == nullptr) return;
  if (kept_ > 0) std::fwrite(buffer_.get(), 1, kept_, stream_);
  kept_ = 0;
  at_ = buffer_.get();
}

void JsonLine::makeRoom(std::size_t room) {
  if (stream_ == nullptr && spill_ != nullptr && kept_ > 0) {
    spill_->spill(kept());
    clear();
    if (size_ >= room) return;
  }
  if (stream_ == nullptr) {
    // In memory the kept lines stay: the block grows as a vector would.
    const std::size_t size = std::max(2 * size_, kept_ + room);
    std::unique_ptr<char[]> grown(new char[size]);
    std::memcpy(grown.get(), buffer_.get(), kept_);
    buffer_ = std::move(grown);
    size_ = size;
    at_ = buffer_.get() + kept_;
    return;
  }
  flush();
  if (size_ < room) {
    buffer_.reset(new char[room]);
    size_ = room;
  }
}

}  // namespace errorlog::tool
