// errorlog tool: the fields of parse's records that every output format
// writes the same way: the time, the dump's bytes as hex and a dump line's
// offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "errorlog.h"
#include "line_format.hpp"
#include "logread/record.hpp"
#include "logread/text/hex.hpp"

namespace errorlog::tool {

// "YYYY-MM-DDThh:mm:ss", the length of a record's time in every format.
inline constexpr std::size_t kIsoTimeLength = line_format::kTimestampLength;

// A record's time as written ("MM/DD/YYYY hh:mm:ss") as "YYYY-MM-DDThh:mm:ss".
inline void isoTime(std::string_view time, char (&out)[kIsoTimeLength]) {
  namespace format = line_format;
  static_assert(sizeof "0000-00-00T00:00:00" - 1 == kIsoTimeLength);
  const char *from = time.data();
  std::memcpy(out, from + format::kYear.at, 4);
  out[4] = '-';
  std::memcpy(out + 5, from + format::kMonth.at, 2);
  out[7] = '-';
  std::memcpy(out + 8, from + format::kDay.at, 2);
  out[10] = 'T';
  std::memcpy(out + 11, from + format::kHour.at, 2);
  out[13] = ':';
  std::memcpy(out + 14, from + format::kMinute.at, 2);
  out[16] = ':';
  std::memcpy(out + 17, from + format::kSecond.at, 2);
}

// The two hex digits of each byte, written with one store a byte.
inline constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t i = 0; i < 256; ++i) pairs[i] = {logread::text::kHexDigits[i >> 4], logread::text::kHexDigits[i & 0xF]};
  return pairs;
}();

// Writes bytes at to as two lower-case hex digits a byte, with "??" for
// each byte of an undecided range, which no reader of hex takes for a
// byte; returns the end. to must have 2 * bytes.size() bytes.
inline char *writeHexBytes(char *to, std::span<const std::uint8_t> bytes,
                           std::span<const logread::UndecidedRange> undecided) {
  char *const digits = to;
  for (const std::uint8_t byte : bytes) {
    std::memcpy(to, kHexPairs[byte].data(), 2);
    to += 2;
  }
  for (const logread::UndecidedRange &range : undecided) {
    if (range.first >= bytes.size()) continue;
    const std::uint64_t last = range.last < bytes.size() ? range.last : bytes.size() - 1;
    std::memset(digits + 2 * range.first, '?', static_cast<std::size_t>(2 * (last - range.first + 1)));
  }
  return to;
}

// The most characters a dump line's offsets take: "first-last:".
inline constexpr std::size_t kMaxDumpOffsetsLength = 2 * line_format::kMaxOffsetDigits + 2;

// Writes a dump line's offsets as the library writes them, "first-last:",
// each in lower-case hex of at least four digits; returns the end. to must
// have kMaxDumpOffsetsLength bytes.
inline char *writeDumpOffsets(char *to, std::uint32_t first, std::uint32_t last) {
  namespace format = line_format;
  const auto offset = [&](std::uint32_t value) {
    std::size_t digits = format::kMinOffsetDigits;
    while (digits < format::kMaxOffsetDigits && (value >> (4 * digits)) != 0) ++digits;
    for (std::size_t i = 0; i < digits; ++i) to[i] = logread::text::kHexDigits[(value >> (4 * (digits - 1 - i))) & 0xF];
    to += digits;
  };
  offset(first);
  *to++ = format::kOffsetSeparator;
  offset(last);
  *to++ = format::kOffsetsEnd;
  return to;
}

// What an err record's code says when it is sense-derived: the numbers and
// the fields text that describe --json gives it. Kept for the code last
// asked about, since decoding costs more than writing most records and a
// log repeats its codes.
class SenseFields {
 public:
  // Whether code is sense-derived; the fields below are its, when it is.
  bool of(std::uint32_t code) {
    if (!known_ || code != code_) {
      code_ = code;
      known_ = true;
      derived_ = isKELMErrorCode(code) != 0 && getKELMErrorDescription(code, fields_, sizeof fields_) == ERRORLOG_OK;
    }
    return derived_;
  }
  unsigned status() const { return getKELMErrorStatus(code_); }
  unsigned senseKey() const { return getKELMErrorSenseKey(code_); }
  unsigned asc() const { return getKELMErrorAsc(code_); }
  unsigned ascq() const { return getKELMErrorAscq(code_); }
  std::string_view fields() const { return fields_; }

 private:
  std::uint32_t code_ = 0;
  bool known_ = false;
  bool derived_ = false;
  char fields_[ERRORLOG_KELM_DESCRIPTION_LENGTH] = {};
};

}  // namespace errorlog::tool
