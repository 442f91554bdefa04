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

}  // namespace

char *writeJsonString(char *to, std::string_view bytes) {
  *to++ = '"';
  std::size_t run = 0;  // the start of the bytes that go in as they are
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const std::uint8_t kind = kByteClass[byte];
    if (kind == 0) {
      ++i;
      continue;
    }
    if (kind == 2) {
      if (const std::size_t length = sequenceLength(bytes, i); length != 0) {
        i += length;
        continue;
      }
    }
    std::memcpy(to, bytes.data() + run, i - run);
    to = writeEscape(to + (i - run), byte);
    run = ++i;
  }
  std::memcpy(to, bytes.data() + run, bytes.size() - run);
  to += bytes.size() - run;
  *to++ = '"';
  return to;
}

void JsonLine::number(std::string_view key, std::uint64_t value) {
  name(key);
  char digits[20];
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  raw(std::string_view(digits + at, sizeof digits - at));
}

void JsonLine::integer(std::string_view key, std::string_view digits) {
  name(key);
  if (!digits.empty() && digits.front() == '-') {
    *at_++ = '-';
    digits.remove_prefix(1);
  }
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  raw(digits);
}

}  // namespace errorlog::tool
