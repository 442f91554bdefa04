// errorlog tool: sense bytes from hex words or from the library's dumps.
#include "sense_bytes.hpp"

#include <optional>
#include <string_view>

#include "arguments.hpp"
#include "logging/line_format.hpp"
#include "logread/line_grammar.hpp"
#include "logread/text/hex.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

using logread::LineKind;
using logread::LogLine;
using logread::readLogLine;
namespace text = logread::text;

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
  while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
  return line;
}

bool isMessage(LineKind kind) { return kind != LineKind::dump && kind != LineKind::none; }

std::string lowerCase(std::string_view line) {
  std::string lower(line);
  for (char &c : lower) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// What the grammar makes of a line people pasted. The library writes its
// hex in lower case, and people retype it in upper case: a line that is no
// log line as given is read again with its hex digits lowered, as a dump
// line only.
LineKind readPasted(std::string_view line, LogLine &out, std::string &lowered) {
  readLogLine(line, out);
  if (out.kind != LineKind::none) return out.kind;
  lowered = lowerCase(line);
  readLogLine(lowered, out);
  return out.kind == LineKind::dump ? LineKind::dump : LineKind::none;
}

// A data header pasted without the head of its line ("sense of LD 3 (DATA
// length 18)"): the grammar reads it as the body of a message line.
bool isBareHeader(std::string_view line) {
  std::string whole = "01/01/2000 00:00:00 [x:1:1] ";
  whole += line;
  LogLine read;
  readLogLine(whole, read);
  return read.kind == LineKind::data;
}

// The offsets of a dump line's first word standing alone, as when a dump
// line is given unquoted on the command line and each byte is a word of its
// own: the grammar reads the word as the dump line it opens.
std::optional<LogLine> offsetWord(std::string_view word) {
  std::string line = lowerCase(word);
  line += " 00";
  LogLine read;
  readLogLine(line, read);
  if (read.kind != LineKind::dump) return std::nullopt;
  return read;
}

// A byte of a dump line: exactly two hex digits, as the library writes it.
std::optional<std::uint8_t> dumpByte(std::string_view word) {
  if (word.size() != 2 || !text::isHexDigit(word[0]) || !text::isHexDigit(word[1])) return std::nullopt;
  return static_cast<std::uint8_t>(text::hexValue(word[0]) << 4 | text::hexValue(word[1]));
}

// A line of the input as the dump reader sees it.
struct PastedLine {
  std::string_view text;  // trimmed
  LineKind kind;
  LogLine read;           // a dump line's fields
  std::string lowered;    // what read's views point into, when it was lowered
};

PastedLine pasted(std::string_view line) {
  PastedLine out{trimmed(line), LineKind::none, {}, {}};
  out.kind = readPasted(out.text, out.read, out.lowered);
  if (out.kind == LineKind::none && isBareHeader(out.text)) out.kind = LineKind::data;
  return out;
}

bool isDump(const std::vector<std::string> &lines) {
  for (const std::string &line : lines) {
    const PastedLine read = pasted(line);
    if (read.kind == LineKind::data || read.kind == LineKind::dump) return true;
    if (read.kind != LineKind::none) continue;
    for (std::string_view word : splitWords(read.text)) {
      if (offsetWord(word)) return true;
    }
  }
  return false;
}

// An offset as a dump line gives it: lower-case hex, at least four digits.
std::string hexOffset(std::uint64_t offset) {
  std::string digits;
  for (std::size_t n = 0; n < line_format::kMinOffsetDigits || offset != 0; ++n, offset >>= 4) {
    digits.insert(digits.begin(), text::kHexDigits[offset & 0xF]);
  }
  return digits;
}

// The bytes of the dump lines, checked against the offsets each line gives.
bool parseDump(const std::vector<std::string> &lines, std::vector<std::uint8_t> &bytes, std::string &error) {
  // The dump line being read: its first word and offsets, and its bytes so far.
  struct Open {
    std::string word;
    std::uint32_t first;
    std::uint32_t last;
    std::size_t count;
  };
  std::optional<Open> open;
  const auto close = [&]() {
    if (!open) return true;
    const std::uint64_t given = std::uint64_t{open->last} - open->first + 1;
    if (open->count > line_format::kBytesPerDumpLine) {
      error = "dump line holds more than 16 bytes: " + shown(open->word);
    } else if (open->last < open->first) {
      error = "dump line ends before it starts: " + shown(open->word);
    } else if (given != open->count) {
      error = "dump line holds " + std::to_string(open->count) + " bytes, its offsets say " + std::to_string(given) +
              ": " + shown(open->word);
    } else {
      return true;
    }
    return false;
  };
  // A dump line starts: it must continue the bytes so far.
  const auto start = [&](std::string_view word, const LogLine &read) {
    if (!close()) return false;
    if (read.first != bytes.size()) {
      error = "dump line out of order (offset " + hexOffset(bytes.size()) + " expected): " + shown(word);
      return false;
    }
    open = Open{std::string(word), read.first, read.last, 0};
    return true;
  };
  for (const std::string &line : lines) {
    const PastedLine read = pasted(line);
    if (read.text.empty() || isMessage(read.kind)) continue;
    const std::vector<std::string_view> words = splitWords(read.text);
    if (read.kind == LineKind::dump) {
      // The grammar has checked every byte: " hh", count times.
      if (!start(words.front(), read.read)) return false;
      for (std::size_t at = 0; at < read.read.bytes.size(); at += line_format::kDumpByteWidth) {
        bytes.push_back(*dumpByte(read.read.bytes.substr(at + 1, 2)));
      }
      open->count = read.read.count;
      continue;
    }
    for (std::string_view word : words) {
      if (const auto offsets = offsetWord(word)) {
        if (!start(word, *offsets)) return false;
      } else if (const auto byte = dumpByte(word); byte && open) {
        bytes.push_back(*byte);
        ++open->count;
      } else {
        error = "not a dump line: " + shown(read.text);
        return false;
      }
    }
  }
  return close();
}

}  // namespace

bool parseSenseText(const std::vector<std::string> &lines, std::vector<std::uint8_t> &bytes, std::string &error) {
  std::vector<std::uint8_t> read;
  if (!(isDump(lines) ? parseDump(lines, read, error) : parseHexBytes(lines, read, error))) return false;
  bytes.insert(bytes.end(), read.begin(), read.end());
  return true;
}

}  // namespace errorlog::tool
