// errorlog tool: JSON objects written into a buffer.
#include "json_line.hpp"

#include <array>
#include <cstddef>

namespace errorlog::tool {

namespace {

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

constexpr char kHexDigits[] = "0123456789abcdef";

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

// The length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;          // overlong
    if (lead == 0xED) high = 0x9F;         // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;          // overlong
    if (lead == 0xF4) high = 0x8F;         // past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Whether any of the 8 bytes of word needs a look of its own: a quote, a
// backslash, a control character or a byte of a multi-byte sequence. Each
// test is exact for the word as a whole (the per-byte flags may be wrong
// above a true one, which does not matter here).
bool needsLook(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  if ((word & kHigh) != 0) return true;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t control = (word - kOnes * 0x20) & ~word;
  const std::uint64_t zeroQuote = (quote - kOnes) & ~quote;
  const std::uint64_t zeroBackslash = (backslash - kOnes) & ~backslash;
  return ((control | zeroQuote | zeroBackslash) & kHigh) != 0;
}

// The byte at bytes[at], or the UTF-8 sequence it starts, written at to;
// advances at past what it read.
char *writeOne(char *to, std::string_view bytes, std::size_t &at) {
  const auto byte = static_cast<unsigned char>(bytes[at]);
  const std::uint8_t kind = kByteClass[byte];
  if (kind == 0) {
    *to++ = static_cast<char>(byte);
    ++at;
    return to;
  }
  if (kind == 2) {
    if (const std::size_t length = sequenceLength(bytes, at); length != 0) {
      std::memcpy(to, bytes.data() + at, length);
      at += length;
      return to + length;
    }
  }
  ++at;
  return writeEscape(to, byte);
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
  std::size_t i = 0;
  // Log text is mostly plain ASCII: 8 bytes a step while none needs a look,
  // byte by byte through a word that has one.
  while (bytes.size() - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (!needsLook(word)) {
      std::memcpy(to, &word, sizeof word);
      to += sizeof word;
      i += sizeof word;
      continue;
    }
    for (const std::size_t stop = i + sizeof word; i < stop;) to = writeOne(to, bytes, i);
  }
  // The last few bytes: as the last 8 when none of those needs a look. The
  // ones before i are then written as they are, so that writing the word
  // over them again changes nothing.
  if (const std::size_t left = bytes.size() - i; left > 0 && bytes.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + bytes.size() - 8, sizeof word);
    if (!needsLook(word)) {
      std::memcpy(to - (8 - left), &word, sizeof word);
      to += left;
      i = bytes.size();
    }
  }
  while (i < bytes.size()) to = writeOne(to, bytes, i);
  *to++ = '"';
  return to;
}

char *JsonLine::writeNumber(char *to, std::uint64_t value) {
  std::size_t length = 1;
  for (std::uint64_t bound = 10; length < 20 && value >= bound; bound *= 10) ++length;
  char *at = to + length;
  while (value >= 100) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (value >= 10) {
    std::memcpy(at - 2, &kDigitPairs[2 * value], 2);
  } else {
    at[-1] = static_cast<char>('0' + value);
  }
  return to + length;
}

void JsonLine::append(std::string_view lines) {
  if (buffer_.size() - kept_ < lines.size()) {
    flush();
    // Larger than the block (a long dump's object): straight through.
    if (lines.size() > buffer_.size()) {
      std::fwrite(lines.data(), 1, lines.size(), stream_);
      return;
    }
  }
  std::memcpy(buffer_.data() + kept_, lines.data(), lines.size());
  kept_ += lines.size();
}

void JsonLine::flush() {
  if (kept_ > 0) std::fwrite(buffer_.data(), 1, kept_, stream_);
  kept_ = 0;
  at_ = buffer_.data();
}

void JsonLine::makeRoom(std::size_t room) {
  flush();
  if (buffer_.size() < room) buffer_.resize(room);
}

}  // namespace errorlog::tool
