// errorlog tool: sense bytes from hex words or from the library's dumps.
#include "sense_bytes.hpp"

#include <optional>
#include <string_view>

#include "arguments.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

constexpr std::size_t kBytesPerDumpLine = 16;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Whether text[at, at + pattern.size()) fits pattern, where '9' stands for
// a digit and any other character for itself.
bool fits(std::string_view text, std::size_t at, std::string_view pattern) {
  if (text.size() < at + pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = text[at + i];
    if (pattern[i] == '9' ? !isDigit(c) : c != pattern[i]) return false;
  }
  return true;
}

// The length of a run of digits at text[at], 0 when there is none.
std::size_t digitsAt(std::string_view text, std::size_t at) {
  std::size_t n = 0;
  while (at + n < text.size() && isDigit(text[at + n])) ++n;
  return n;
}

// Whether line is a log message line, "MM/DD/YYYY hh:mm:ss [module:pid:tid]
// body". The module tag is up to eight characters of any kind, so each of
// its lengths is tried.
bool isMessageLine(std::string_view line) {
  if (!fits(line, 0, "99/99/9999 99:99:99 [")) return false;
  constexpr std::size_t kTagAt = 21;
  for (std::size_t tag = 0; tag <= 8 && kTagAt + tag < line.size(); ++tag) {
    std::size_t at = kTagAt + tag;
    if (line[at] != ':') continue;
    const std::size_t pid = digitsAt(line, at + 1);
    if (pid == 0) continue;
    at += 1 + pid;
    if (at >= line.size() || line[at] != ':') continue;
    const std::size_t tid = digitsAt(line, at + 1);
    if (tid == 0) continue;
    at += 1 + tid;
    if (fits(line, at, "] ")) return true;
  }
  return false;
}

// Whether text ends as a data header does, "... (DATA length N)", with or
// without the timestamp and tag of a message line before it.
bool isDataHeader(std::string_view text) {
  text = trimmed(text);
  if (text.empty() || text.back() != ')') return false;
  text.remove_suffix(1);
  std::size_t digits = 0;
  while (digits < text.size() && isDigit(text[text.size() - 1 - digits])) ++digits;
  if (digits == 0) return false;
  text.remove_suffix(digits);
  constexpr std::string_view kLead = " (DATA length ";
  return text.size() >= kLead.size() && text.substr(text.size() - kLead.size()) == kLead;
}

enum class LineKind { blank, header, logLine, other };

LineKind kindOf(std::string_view line) {
  if (trimmed(line).empty()) return LineKind::blank;
  if (isDataHeader(line)) return LineKind::header;
  return isMessageLine(line) ? LineKind::logLine : LineKind::other;
}

// An offset of a dump line: four to eight hex digits.
std::optional<std::uint32_t> dumpOffset(std::string_view digits) {
  if (digits.size() < 4 || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int digit = hexValue(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The range a dump line starts with, "0000-000f:".
struct DumpRange {
  std::uint32_t first;
  std::uint32_t last;
};

std::optional<DumpRange> dumpRange(std::string_view word) {
  const std::size_t dash = word.find('-');
  if (dash == std::string_view::npos || word.back() != ':') return std::nullopt;
  const auto first = dumpOffset(word.substr(0, dash));
  const auto last = dumpOffset(word.substr(dash + 1, word.size() - dash - 2));
  if (!first || !last) return std::nullopt;
  return DumpRange{*first, *last};
}

// A byte of a dump line: exactly two hex digits, as the library writes it.
std::optional<std::uint8_t> dumpByte(std::string_view word) {
  if (word.size() != 2 || hexValue(word[0]) < 0 || hexValue(word[1]) < 0) return std::nullopt;
  return static_cast<std::uint8_t>(hexValue(word[0]) << 4 | hexValue(word[1]));
}

bool isDump(const std::vector<std::string> &lines) {
  for (const std::string &line : lines) {
    switch (kindOf(line)) {
      case LineKind::header:
        return true;
      case LineKind::other:
        for (std::string_view word : splitWords(line)) {
          if (dumpRange(word)) return true;
        }
        break;
      default:
        break;
    }
  }
  return false;
}

// An offset as a dump line gives it: lower-case hex, at least four digits.
std::string hexOffset(std::uint64_t offset) {
  std::string text;
  for (int digits = 0; digits < 4 || offset != 0; ++digits, offset >>= 4) {
    text.insert(text.begin(), "0123456789abcdef"[offset & 0xF]);
  }
  return text;
}

// The bytes of the dump lines, checked against the offsets each line gives.
bool parseDump(const std::vector<std::string> &lines, std::vector<std::uint8_t> &bytes, std::string &error) {
  // The dump line being read: its first word and range, and its bytes so far.
  struct Open {
    std::string_view word;
    DumpRange range;
    std::size_t count;
  };
  std::optional<Open> open;
  const auto close = [&]() {
    if (!open) return true;
    const std::uint64_t given = std::uint64_t{open->range.last} - open->range.first + 1;
    if (open->count > kBytesPerDumpLine) {
      error = "dump line holds more than 16 bytes: " + shown(open->word);
    } else if (open->range.last < open->range.first) {
      error = "dump line ends before it starts: " + shown(open->word);
    } else if (given != open->count) {
      error = "dump line holds " + std::to_string(open->count) + " bytes, its offsets say " +
              std::to_string(given) + ": " + shown(open->word);
    } else {
      return true;
    }
    return false;
  };
  for (const std::string &line : lines) {
    if (kindOf(line) != LineKind::other) continue;
    for (std::string_view word : splitWords(line)) {
      if (const auto range = dumpRange(word)) {
        if (!close()) return false;
        const std::uint64_t expected = bytes.size();
        if (range->first != expected) {
          error = "dump line out of order (offset " + hexOffset(expected) + " expected): " + shown(word);
          return false;
        }
        open = Open{word, *range, 0};
      } else if (const auto byte = dumpByte(word); byte && open) {
        bytes.push_back(*byte);
        ++open->count;
      } else {
        error = "not a dump line: " + shown(trimmed(line));
        return false;
      }
    }
  }
  return close();
}

}  // namespace

bool parseSenseText(const std::vector<std::string> &lines, std::vector<std::uint8_t> &bytes,
                    std::string &error) {
  std::vector<std::uint8_t> read;
  if (!(isDump(lines) ? parseDump(lines, read, error) : parseHexBytes(lines, read, error))) return false;
  bytes.insert(bytes.end(), read.begin(), read.end());
  return true;
}

}  // namespace errorlog::tool
