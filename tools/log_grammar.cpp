// errorlog tool: one log line read into its fields by the published line
// grammar.
#include "log_grammar.hpp"

#include <array>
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

bool isTimestamp(const char *at) {
  static constexpr char kShape[] = "00/00/0000 00:00:00";
  for (std::size_t i = 0; i < kTimestampLength; ++i) {
    if (kShape[i] == '0' ? !isDigit(at[i]) : at[i] != kShape[i]) return false;
  }
  return true;
}

// A run of at least one digit from at; returns its end, or npos.
std::size_t digitsFrom(std::string_view text, std::size_t at) {
  std::size_t end = at;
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
  if (bytes.empty() || bytes.size() > 3 * 16) return false;
  unsigned count = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3, ++count) {
    if (bytes.size() - i < 3 || bytes[i] != ' ' || !isLowerHex(bytes[i + 1]) || !isLowerHex(bytes[i + 2])) {
      return false;
    }
  }
  out.bytes = bytes;
  out.count = count;
  out.kind = LineKind::dump;
  return true;
}

}  // namespace

bool matchMessage(std::string_view line, LogLine &out) {
  if (line.size() < kTimestampLength + 2 + 4 || !isTimestamp(line.data()) || line[19] != ' ' || line[20] != '[') {
    return false;
  }
  // The tag may hold ':' and ']' itself: the longest that leaves
  // ":pid:tid] " after it is the tag, as regexec reads it.
  const std::size_t tagStart = kTimestampLength + 2;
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
    if (std::memchr(out.body.data(), '\0', out.body.size()) == nullptr) readBody(out);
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
