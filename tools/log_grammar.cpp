// errorlog tool: one log line read into its fields by the published line
// grammar.
#include "log_grammar.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "errorlog.h"

namespace errorlog::tool {

namespace {

constexpr std::string_view kStarted = "Error Log started";
constexpr std::string_view kErrorHead = "ERR ";
constexpr std::string_view kStatusHead = " - (0x";
constexpr std::string_view kSystemHead = " - syserr: (";
constexpr std::string_view kDataHead = " (DATA length ";
constexpr std::size_t kTimestampLength = 19;
constexpr std::size_t kLongestModule = 8;

// The value of each lower-case hex digit, 16 for every other byte.
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(16);
  for (int i = 0; i < 10; ++i) table[static_cast<std::size_t>('0' + i)] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 6; ++i) table[static_cast<std::size_t>('a' + i)] = static_cast<std::uint8_t>(10 + i);
  return table;
}();

bool isDigit(char c) { return c >= '0' && c <= '9'; }
unsigned hexValue(char c) { return kHexValue[static_cast<unsigned char>(c)]; }
bool isLowerHex(char c) { return hexValue(c) < 16; }

// What a message line starts with, '0' for a digit: the timestamp, a space
// and the tag's '['.
constexpr char kLineHead[] = "00/00/0000 00:00:00 [";
constexpr std::size_t kLineHeadLength = sizeof kLineHead - 1;

// The tests of 8 bytes of kLineHead from offset, one word at a time: a word
// w matches when (w & mask) == value, which leaves each digit's place
// 0x30-0x3f, and ((w + six) & high) == value & high, which leaves 0x30-0x39
// (adding 6 carries nothing out of such a byte).
struct HeadWord {
  std::uint64_t mask, value, six, high;
};

constexpr HeadWord headWord(std::size_t offset) {
  std::array<unsigned char, 8> mask{}, value{}, six{}, high{};
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = kLineHead[offset + i];
    const bool digit = c == '0';
    mask[i] = digit ? 0xF0 : 0xFF;
    value[i] = digit ? 0x30 : static_cast<unsigned char>(c);
    six[i] = digit ? 0x06 : 0x00;
    high[i] = digit ? 0xF0 : 0x00;
  }
  return {std::bit_cast<std::uint64_t>(mask), std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(six),
          std::bit_cast<std::uint64_t>(high)};
}

// Three words cover the 21 bytes, the last two overlapping.
constexpr std::size_t kHeadOffsets[] = {0, 8, kLineHeadLength - 8};
constexpr HeadWord kHeadWords[] = {headWord(kHeadOffsets[0]), headWord(kHeadOffsets[1]), headWord(kHeadOffsets[2])};

// Whether the kLineHeadLength bytes at at are a line's head.
bool isLineHead(const char *at) {
  bool matches = true;
  for (std::size_t i = 0; i < 3; ++i) {
    std::uint64_t word;
    std::memcpy(&word, at + kHeadOffsets[i], sizeof word);
    const HeadWord &test = kHeadWords[i];
    matches &= (word & test.mask) == test.value && ((word + test.six) & test.high) == (test.value & test.high);
  }
  return matches;
}

// Whether text holds a NUL byte. A body is short: a word at a time without
// an early stop costs less than a call to memchr.
bool holdsNul(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const char *at = text.data();
  std::size_t left = text.size();
  if (left < 8) return std::memchr(at, '\0', left) != nullptr;
  // A byte's high bit in (w - ones) & ~w is set where w has a zero byte,
  // and may be set above one only where there is one below.
  std::uint64_t zeros = 0;
  std::uint64_t word;
  for (; left > 8; at += 8, left -= 8) {
    std::memcpy(&word, at, sizeof word);
    zeros |= (word - kOnes) & ~word;
  }
  // The last 8 bytes, overlapping those read before.
  std::memcpy(&word, at + left - 8, sizeof word);
  zeros |= (word - kOnes) & ~word;
  return (zeros & kHigh) != 0;
}

// A run of at least one digit from at; returns its end, or npos.
std::size_t digitsFrom(std::string_view text, std::size_t at) {
  std::size_t end = at;
  // A process or thread id is a few digits: where they end is found in one
  // word, which spares the loop's mispredicted exit.
  if constexpr (std::endian::native == std::endian::little) {
    if (text.size() - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, sizeof word);
      // Digits become 0-9; the high bit of each byte then says "not a
      // digit", exactly (the sum stays within the byte).
      const std::uint64_t x = word ^ 0x3030303030303030u;
      const std::uint64_t notDigit = (((x & 0x7F7F7F7F7F7F7F7Fu) + 0x7676767676767676u) | x) & 0x8080808080808080u;
      if (notDigit != 0) {
        end = at + static_cast<std::size_t>(std::countr_zero(notDigit)) / 8;
        return end > at ? end : std::string_view::npos;
      }
      end = at + 8;
    }
  }
  while (end < text.size() && isDigit(text[end])) ++end;
  return end > at ? end : std::string_view::npos;
}

// ":pid:tid] " from at; sets pid, tid and the body's start.
bool matchIdentifiers(std::string_view line, std::size_t at, LogLine &out, std::size_t &bodyStart) {
  if (at >= line.size() || line[at] != ':') return false;
  const std::size_t pidEnd = digitsFrom(line, at + 1);
  if (pidEnd == std::string_view::npos || pidEnd >= line.size() || line[pidEnd] != ':') return false;
  const std::size_t tidEnd = digitsFrom(line, pidEnd + 1);
  if (tidEnd == std::string_view::npos || tidEnd + 1 >= line.size() || line[tidEnd] != ']' ||
      line[tidEnd + 1] != ' ') {
    return false;
  }
  out.pid = line.substr(at + 1, pidEnd - at - 1);
  out.tid = line.substr(pidEnd + 1, tidEnd - pidEnd - 1);
  bodyStart = tidEnd + 2;
  return true;
}

// "ERR (.*) - \(0x([0-9a-f]{1,8})\) (.*)": the text is the longest that
// leaves a status part after it.
bool matchError(std::string_view body, LogLine &out) {
  const std::string_view rest = body.substr(kErrorHead.size());
  for (std::size_t at = rest.rfind(kStatusHead); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : rest.rfind(kStatusHead, at - 1)) {
    const std::size_t digits = at + kStatusHead.size();
    std::size_t end = digits;
    std::uint32_t code = 0;
    while (end < rest.size() && end - digits < 8 && isLowerHex(rest[end])) code = code << 4 | hexValue(rest[end++]);
    if (end == digits || end + 1 >= rest.size() || rest[end] != ')' || rest[end + 1] != ' ') continue;
    out.text = rest.substr(0, at);
    out.hex = rest.substr(digits, end - digits);
    out.code = code;
    out.description = rest.substr(end + 2);
    return true;
  }
  return false;
}

// "ERR (.*) - syserr: \((-?[0-9]+)\) (.*)", the text again the longest.
bool matchSystemError(std::string_view body, LogLine &out) {
  const std::string_view rest = body.substr(kErrorHead.size());
  for (std::size_t at = rest.rfind(kSystemHead); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : rest.rfind(kSystemHead, at - 1)) {
    const std::size_t number = at + kSystemHead.size();
    const std::size_t digits = number < rest.size() && rest[number] == '-' ? number + 1 : number;
    const std::size_t end = digitsFrom(rest, digits);
    if (end == std::string_view::npos || end + 1 >= rest.size() || rest[end] != ')' || rest[end + 1] != ' ') {
      continue;
    }
    out.text = rest.substr(0, at);
    out.errorNumber = rest.substr(number, end - number);
    out.systemText = rest.substr(end + 2);
    return true;
  }
  return false;
}

// "(.*) \(DATA length ([0-9]+)\)".
bool matchData(std::string_view body, LogLine &out) {
  if (body.empty() || body.back() != ')') return false;
  std::size_t begin = body.size() - 1;
  while (begin > 0 && isDigit(body[begin - 1])) --begin;
  if (begin == body.size() - 1 || begin < kDataHead.size()) return false;
  if (body.substr(begin - kDataHead.size(), kDataHead.size()) != kDataHead) return false;
  out.text = body.substr(0, begin - kDataHead.size());
  out.length = body.substr(begin, body.size() - 1 - begin);
  std::uint64_t value = 0;
  for (char c : out.length) {
    const std::uint64_t next = value * 10 + unsigned(c - '0');
    value = next / 10 == value ? next : ~std::uint64_t{0};
  }
  out.lengthValue = value;
  return true;
}

void readBody(LogLine &out) {
  const std::string_view body = out.body;
  if (body == kStarted) {
    out.kind = LineKind::start;
    return;
  }
  if (body.substr(0, kErrorHead.size()) == kErrorHead) {
    if (matchError(body, out)) {
      // A description that is not the code's own says the caller's text
      // held the status part's shape; the line is a system error's when
      // it reads as one.
      const char *own = getErrorDescription(out.code);
      if (out.description == own) {
        out.kind = LineKind::err;
        return;
      }
      LogLine system = out;
      if (matchSystemError(body, system)) {
        out = system;
        out.kind = LineKind::syserr;
        return;
      }
      out.kind = LineKind::err;
      return;
    }
    if (matchSystemError(body, out)) {
      out.kind = LineKind::syserr;
      return;
    }
  }
  if (matchData(body, out)) {
    out.kind = LineKind::data;
    return;
  }
  out.text = body;
  out.kind = LineKind::info;
}

// "([0-9a-f]{4,8})" ending at stop; returns the position after it, or npos.
std::size_t matchOffset(std::string_view line, std::size_t at, char stop, std::uint32_t &value) {
  std::size_t end = at;
  value = 0;
  while (end < line.size() && end - at < 8 && isLowerHex(line[end])) value = value << 4 | hexValue(line[end++]);
  if (end - at < 4 || end >= line.size() || line[end] != stop) return std::string_view::npos;
  return end + 1;
}

bool matchDump(std::string_view line, LogLine &out) {
  std::size_t at = matchOffset(line, 0, '-', out.first);
  if (at == std::string_view::npos) return false;
  at = matchOffset(line, at, ':', out.last);
  if (at == std::string_view::npos) return false;
  const std::string_view bytes = line.substr(at);
  if (bytes.empty() || bytes.size() > 3 * 16 || bytes.size() % 3 != 0) return false;
  // " hh" each: every wrong byte sets bit 4 of wrong (a hex digit's value
  // is below 16, any other byte's 16), so that the loop has no branch but
  // its own.
  unsigned wrong = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    wrong |= static_cast<unsigned>(bytes[i] != ' ') << 4 | hexValue(bytes[i + 1]) | hexValue(bytes[i + 2]);
  }
  if ((wrong & 16) != 0) return false;
  out.bytes = bytes;
  out.count = static_cast<unsigned>(bytes.size() / 3);
  out.kind = LineKind::dump;
  return true;
}

}  // namespace

bool matchMessage(std::string_view line, LogLine &out) {
  if (line.size() < kLineHeadLength + 4 || !isLineHead(line.data())) return false;
  // The tag may hold ':' and ']' itself: the longest that leaves
  // ":pid:tid] " after it is the tag, as regexec reads it.
  const std::size_t tagStart = kLineHeadLength;
  for (std::size_t length = kLongestModule + 1; length-- > 0;) {
    std::size_t bodyStart = 0;
    if (matchIdentifiers(line, tagStart + length, out, bodyStart)) {
      out.time = line.substr(0, kTimestampLength);
      out.module = line.substr(tagStart, length);
      out.body = line.substr(bodyStart);
      return true;
    }
  }
  return false;
}

void readLogLine(std::string_view line, LogLine &out) {
  out.kind = LineKind::none;
  // A dump line's every byte is read by its shape, which a NUL fails; a
  // message line's body is looked at for one.
  if (matchMessage(line, out)) {
    if (!holdsNul(out.body)) readBody(out);
  } else {
    matchDump(line, out);
  }
}

std::size_t findMessageStart(std::string_view line, std::size_t from) {
  if (from == 0) from = 1;
  LogLine scratch;
  // Each candidate's first '/' is the third byte of a timestamp.
  for (std::size_t slash = line.find('/', from + 2); slash != std::string_view::npos;
       slash = line.find('/', slash + 1)) {
    const std::size_t at = slash - 2;
    if (matchMessage(line.substr(at), scratch)) return at;
  }
  return std::string_view::npos;
}

}  // namespace errorlog::tool
