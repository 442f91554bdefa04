// Fuzz target: any bytes read as log files as the tool's parse command
// reads them: logread's LineSplitter and Reader make records, the tool's
// RecordJson writes them as JSON Lines into memory.
//
// Input: a mode byte, a byte for offsets and read sizes, then the log
// bytes. The mode byte chooses:
//   bits 0-2  the filters (none, some kinds, module, pid, code, times, ...)
//   bit 3     whether the offsets are the file's own (torn lines at 4096)
//   bit 4     whether the objects name their file (several files given)
//   bit 5     "\0\xff" in the log bytes separates inputs...
//   bit 6     ...or marks where a followed file was rotated
//   bit 7     reads of 1 to 17 bytes instead of one read of everything
// The second byte times 16 is where the first input starts in its file, so
// that the first 4096-byte boundary can fall anywhere in a short input.
//
// The output must be valid UTF-8, and each line one JSON object that starts
// {"line": (after its "file" member when it names one) and ends with },
// every control byte escaped. Each input's objects come in the order of
// their lines, numbered no higher than the lines it had. An object takes no
// more room than its writer reserved for it (JsonLine checks that in this
// build only). A record's offset is within its input, and a data record
// holds no more bytes than it kept. Without filters, the unparsed and torn
// objects are exactly the problems counted, which is what --strict fails on.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "json_line.hpp"
#include "logread/line_splitter.hpp"
#include "logread/reader.hpp"
#include "record_json.hpp"

namespace {

using errorlog::logread::Filters;
using errorlog::logread::Kind;
using errorlog::logread::LineSplitter;
using errorlog::logread::LocalTime;
using errorlog::logread::Reader;
using errorlog::logread::Record;
using errorlog::logread::SourceLine;
using errorlog::logread::bitOf;
using errorlog::tool::JsonLine;
using errorlog::tool::RecordJson;

constexpr std::string_view kSeparator("\0\xff", 2);
// A name with a quote, a backslash, a control byte and UTF-8 in it.
constexpr std::string_view kNames[] = {"a.log", "b \"\\\x01\xc3\xa9.log"};

Filters filtersFor(unsigned choice) {
  Filters filters;
  switch (choice) {
    case 1: filters.kinds = bitOf(Kind::err) | bitOf(Kind::syserr) | bitOf(Kind::unparsed) | bitOf(Kind::torn); break;
    case 2: filters.kinds = bitOf(Kind::data) | bitOf(Kind::dump); break;
    case 3: filters.modules = {"backup"}; break;
    case 4: filters.pids = {"100"}; break;
    case 5: filters.codes = {0x4030}; break;
    case 6:
      filters.since = LocalTime{2026, 12, 22, 18, 5, 10};
      filters.until = LocalTime{2026, 12, 22, 23, 59, 59};
      break;
    case 7:
      filters.kinds = bitOf(Kind::dump) | bitOf(Kind::data) | bitOf(Kind::info);
      filters.pids = {"200"};
      break;
    default: break;
  }
  return filters;
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF.
bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// A JSON reader just strict enough for the objects parse writes: strings,
// unsigned or negative integers, true, false, arrays and objects.
class Json {
 public:
  explicit Json(std::string_view text) : text_(text) {}

  bool object() {
    if (!take('{')) return false;
    if (take('}')) return true;
    do {
      if (!string() || !take(':') || !value()) return false;
    } while (take(','));
    return take('}');
  }
  bool atEnd() const { return at_ == text_.size(); }

 private:
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool string() {
    if (!take('"')) return false;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k, ++at_) {
          if (at_ >= text_.size() || std::strchr("0123456789abcdefABCDEF", text_[at_]) == nullptr ||
              text_[at_] == '\0') {
            return false;
          }
        }
      } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
        return false;
      }
    }
    return false;
  }
  bool number() {
    take('-');
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::size_t digits = at_ - from;
    // No leading zeros but for 0 itself.
    return digits > 0 && (digits == 1 || text_[from] != '0');
  }
  bool value() {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '"': return string();
      case '{': return object();
      case 't': return word("true");
      case 'f': return word("false");
      case '[':
        ++at_;
        if (take(']')) return true;
        do {
          if (!value()) return false;
        } while (take(','));
        return take(']');
      default: return number();
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// An object's "line" member: the first after "file", written as a number.
std::uint64_t lineOf(std::string_view object, std::string_view prefix) {
  std::uint64_t value = 0;
  for (std::size_t at = prefix.size(); at < object.size() && object[at] >= '0' && object[at] <= '9'; ++at) {
    value = value * 10 + static_cast<std::uint64_t>(object[at] - '0');
  }
  return value;
}

bool hasKind(std::string_view object, std::string_view name) {
  return object.find(",\"kind\":\"" + std::string(name) + "\"") != std::string_view::npos;
}

// What one input gave: its objects are checked once its dumps are closed,
// when all of them are out.
struct Expect {
  std::string prefix;          // each object's start, up to its line number
  std::uint64_t lines = 0;     // the lines the reader was given
  std::size_t longest = 0;     // the longest of them
  std::uint64_t bytes = 0;     // how many bytes it had
  bool ordered = true;         // false across a rotation: held objects keep their old numbers
};

void checkObjects(std::string_view output, const Expect &expect, std::uint64_t &unparsedAndTorn) {
  std::uint64_t last = 0;
  while (!output.empty()) {
    const std::size_t newline = output.find('\n');
    if (newline == std::string_view::npos) std::abort();  // every object ends its line
    const std::string_view object = output.substr(0, newline);
    output.remove_prefix(newline + 1);
    if (object.substr(0, expect.prefix.size()) != expect.prefix) std::abort();
    if (object.empty() || object.back() != '}') std::abort();
    Json json(object);
    if (!json.object() || !json.atEnd()) std::abort();
    const std::uint64_t line = lineOf(object, expect.prefix);
    if (line == 0 || line > expect.lines) std::abort();
    if (expect.ordered && line < last) std::abort();
    last = line;
    if (hasKind(object, "unparsed") || hasKind(object, "torn")) ++unparsedAndTorn;
  }
}

// The memory the objects go to, emptied before each input. It, the block
// the objects are written in and the splitter's buffer (a MiB each) are
// made once: made for every input, they would cost more than the input.
// None keeps anything from one input to the next.
struct Memory {
  char *data = nullptr;
  std::size_t size = 0;
  std::FILE *stream = open_memstream(&data, &size);

  void empty() {
    if (stream == nullptr || std::fseek(stream, 0, SEEK_SET) != 0) std::abort();
    std::fflush(stream);
  }
  std::string_view text() {
    std::fflush(stream);
    return {data, size};
  }
};

// Checks each record's fields against each other, then hands it to the
// tool's JSON sink.
class CheckedRecords final : public errorlog::logread::Sink {
 public:
  explicit CheckedRecords(JsonLine &out) : json_(out) {}
  // Records hold offsets below this.
  std::uint64_t offsetBound = 0;

  void record(const Record &record) override {
    if (record.line == 0 || record.offset >= offsetBound) std::abort();
    if (record.kind == Kind::data) {
      const std::uint64_t kept = std::min<std::uint64_t>(record.lengthValue, errorlog::logread::kMaxKeptBytes);
      if (record.bytes.size() > kept) std::abort();
      for (const auto &range : record.undecided) {
        if (range.first > range.last || range.last >= record.bytes.size() || range.lines.empty()) std::abort();
      }
    } else if (record.kind == Kind::dump) {
      // Its offsets are as written: a line no header took may name a range
      // other than its bytes'.
      if (record.bytes.empty() || record.bytes.size() > 16) std::abort();
    } else if (!record.bytes.empty() || !record.undecided.empty()) {
      std::abort();
    }
    // A plain record's text fields need no escape.
    if (record.plain) {
      for (const std::string_view text : {record.module, record.text, record.description, record.systemText}) {
        for (const char c : text) {
          if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '"' || c == '\\') {
            std::abort();
          }
        }
      }
    }
    json_.record(record);
  }

 private:
  RecordJson json_;
};

Memory gSink;
JsonLine *gOut = nullptr;
CheckedRecords *gRecords = nullptr;
LineSplitter *gLines = nullptr;

// One input's bytes through the splitter in reads of readSize bytes. The
// lines are counted here from the bytes themselves: each ends at a line
// feed, the last may have none, and one longer than the splitter keeps is
// given as its first part.
void feed(LineSplitter &lines, Reader &reader, std::string_view bytes, std::size_t readSize, Expect &expect) {
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    ++expect.lines;
    expect.longest = std::max(expect.longest, std::min(end, LineSplitter::kLongestLine));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  expect.bytes += bytes.size();
  while (!bytes.empty()) {
    std::size_t size = 0;
    char *room = lines.room(size);
    if (size == 0) std::abort();
    const std::size_t n = std::min({size, readSize, bytes.size()});
    std::memcpy(room, bytes.data(), n);
    bytes.remove_prefix(n);
    lines.added(n);
    reader.lines(lines);
  }
  SourceLine line;
  if (lines.rest(line)) reader.line(line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  gOut = new JsonLine(gSink.stream);
  gRecords = new CheckedRecords(*gOut);
  gLines = new LineSplitter;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned mode = data[0];
  const std::uint64_t start = std::uint64_t{data[1]} * 16;
  const std::size_t readSize = (mode & 0x80) != 0 ? 1 + data[1] % 17 : static_cast<std::size_t>(-1);
  const bool offsetsKnown = (mode & 0x08) != 0;
  const bool named = (mode & 0x10) != 0;
  const bool split = (mode & 0x20) != 0;
  const bool rotations = (mode & 0x40) != 0;
  std::string_view log(reinterpret_cast<const char *>(data) + 2, size - 2);

  std::vector<std::string_view> pieces;
  for (std::size_t at; split && (at = log.find(kSeparator)) != std::string_view::npos;) {
    pieces.push_back(log.substr(0, at));
    log.remove_prefix(at + kSeparator.size());
  }
  pieces.push_back(log);

  const Filters filters = filtersFor(mode & 0x07);
  const bool unfiltered = filters.kinds == errorlog::logread::kAllKinds && !filters.onMessages();
  std::uint64_t problems = 0, unparsedAndTorn = 0;
  gSink.empty();
  JsonLine &out = *gOut;
  CheckedRecords &records = *gRecords;
  LineSplitter &lines = *gLines;
  {
    std::size_t checked = 0;  // the output's bytes checked so far
    const auto checkInput = [&](const Expect &expect) {
      out.flush();
      const std::string_view text = gSink.text();
      if (!validUtf8(text.substr(checked))) std::abort();
      checkObjects(text.substr(checked), expect, unparsedAndTorn);
      checked = text.size();
    };
    if (rotations) {
      // One followed file: at each mark the old contents end, and the
      // lines from there on are numbered from 1 again.
      const std::string name(named ? kNames[1] : std::string_view());
      Reader reader(filters, name, offsetsKnown, records);
      lines.reset(start);
      records.offsetBound = start + size + 1;
      Expect expect{named ? "{\"file\":\"b \\\"\\\\\\u0001\xc3\xa9.log\",\"line\":" : "{\"line\":"};
      expect.ordered = pieces.size() == 1;
      std::uint64_t longestLines = 0;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
          lines.reset(0);
          reader.restart();
          if (expect.lines > longestLines) longestLines = expect.lines;
          expect.lines = 0;
        }
        feed(lines, reader, pieces[i], readSize, expect);
      }
      reader.closeDumps();
      if (longestLines > expect.lines) expect.lines = longestLines;
      checkInput(expect);
      problems += reader.problems();
    } else {
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string name(named ? kNames[i % 2] : std::string_view());
        Expect expect{named ? (i % 2 == 0 ? "{\"file\":\"a.log\",\"line\":"
                                          : "{\"file\":\"b \\\"\\\\\\u0001\xc3\xa9.log\",\"line\":")
                            : "{\"line\":",
                      };
        Reader reader(filters, name, offsetsKnown, records);
        lines.reset(i == 0 ? start : 0);
        records.offsetBound = (i == 0 ? start : 0) + pieces[i].size() + 1;
        feed(lines, reader, pieces[i], readSize, expect);
        reader.closeDumps();
        checkInput(expect);
        problems += reader.problems();
      }
    }
  }
  if (unfiltered && unparsedAndTorn != problems) std::abort();
  if (!unfiltered && unparsedAndTorn > problems) std::abort();
  return 0;
}
