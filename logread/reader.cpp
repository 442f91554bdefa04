// logread: the lines of one log input turned into records.
#include "reader.hpp"

#include <utility>

#include "line_format.hpp"
#include "text/hex.hpp"

namespace errorlog::logread {

namespace {

// Where the kernel ends a write it takes only in part, as a multiple of
// this: a page (4096 bytes) when the writer is killed or the file system
// fills up, and a file-size limit, which ulimit sets in blocks of 512 or
// 1024 bytes and service managers in bytes with a K, M or G suffix.
constexpr std::uint64_t kTornBoundary = 512;

Kind kindOf(LineKind kind) {
  switch (kind) {
    case LineKind::start: return Kind::start;
    case LineKind::info: return Kind::info;
    case LineKind::err: return Kind::err;
    case LineKind::syserr: return Kind::syserr;
    case LineKind::data: return Kind::data;
    case LineKind::dump: return Kind::dump;
    case LineKind::none: break;
  }
  return Kind::unparsed;
}

unsigned twoDigits(const char *at) { return unsigned(at[0] - '0') * 10 + unsigned(at[1] - '0'); }

}  // namespace

// The numbers of a timestamp the grammar has read, its digits where the
// format puts them.
LocalTime Record::localTime() const {
  namespace format = line_format;
  const char *at = time.data();
  LocalTime local;
  local.year = static_cast<std::uint16_t>(twoDigits(at + format::kYear.at) * 100 + twoDigits(at + format::kYear.at + 2));
  local.month = static_cast<std::uint8_t>(twoDigits(at + format::kMonth.at));
  local.day = static_cast<std::uint8_t>(twoDigits(at + format::kDay.at));
  local.hour = static_cast<std::uint8_t>(twoDigits(at + format::kHour.at));
  local.minute = static_cast<std::uint8_t>(twoDigits(at + format::kMinute.at));
  local.second = static_cast<std::uint8_t>(twoDigits(at + format::kSecond.at));
  return local;
}

namespace {

// Where a message line glued onto a torn one starts, or npos. A line the
// grammar does not read from its start, or longer than any the library
// writes, is torn where a message line starts inside it. Any other line is
// torn only where its bytes cross a kTornBoundary of the file (when the
// offsets are the file's own) and a message line starts right there: a
// message quoting a log line is legal text, and that is where a write the
// kernel cut short ends.
std::size_t tornAt(std::string_view text, std::uint64_t offset, LineKind kind, bool offsetsKnown) {
  if (kind == LineKind::none || text.size() > line_format::kMaxLineLength) return findMessageStart(text, 1);
  if (!offsetsKnown) return std::string_view::npos;
  const std::uint64_t boundary = (offset / kTornBoundary + 1) * kTornBoundary;
  if (boundary >= offset + text.size()) return std::string_view::npos;
  const auto at = static_cast<std::size_t>(boundary - offset);
  LogLine scratch;
  return matchMessage(text.substr(at), scratch) ? at : std::string_view::npos;
}

}  // namespace

Reader::Reader(const Filters &filters, std::string file, bool offsetsKnown, Sink &out)
    : filters_(filters), file_(std::move(file)), offsetsKnown_(offsetsKnown), dumps_(out) {}

inline void Reader::read(const SourceLine &source) {
  ++line_;
  ++serial_;
  dumps_.startLine(serial_);
  // A Windows system text ends in a line end of its own, which leaves an
  // empty line after its syserr line.
  const bool ownLineEnd = systemTextLineEnd_;
  systemTextLineEnd_ = false;
  if (ownLineEnd && source.text.empty()) return;
  if (source.cut) {
    unparsed(Kind::unparsed, source.text, source.offset, true);
    return;
  }
  std::string_view text = source.text;
  std::uint64_t offset = source.offset;
  LogLine &parsed = parsed_;
  for (;;) {
    readLogLine(text, parsed);
    const std::size_t glued = tornAt(text, offset, parsed.kind, offsetsKnown_);
    if (glued == std::string_view::npos) {
      if (parsed.kind == LineKind::none) {
        unparsed(Kind::unparsed, text, offset, false);
      } else if (parsed.kind == LineKind::dump) {
        dump(parsed, offset);
      } else {
        message(parsed, offset);
      }
      return;
    }
    unparsed(Kind::torn, text.substr(0, glued), offset, false);
    text.remove_prefix(glued);
    offset += glued;
  }
}

void Reader::lines(LineSplitter &splitter) {
  SourceLine source;
  while (splitter.next(source)) read(source);
}

std::uint64_t Reader::lines(LineSplitter &splitter, LineWatch &watch) {
  SourceLine source;
  while (splitter.next(source)) {
    read(source);
    if (watch.stopAfter(line_)) return line_;
  }
  return 0;
}

void Reader::line(const SourceLine &source) { read(source); }

void Reader::reset() {
  dumps_.reset();
  line_ = serial_ = problems_ = 0;
  systemTextLineEnd_ = cleanMark_ = false;
}

Record &Reader::start(Record &record, Kind kind, std::uint64_t offset) const {
  record.kind = kind;
  record.line = line_;
  record.offset = offset;
  record.file = file_;
  record.host = host_;
  return record;
}

void Reader::unparsed(Kind kind, std::string_view raw, std::uint64_t offset, bool cut) {
  ++problems_;
  if (!filters_.shows(kind) || filters_.onMessages()) return;
  Record &record = start(otherRecord_, kind, offset);
  record.raw = raw;
  record.cut = cut;
  dumps_.record(record);
}

void Reader::dump(const LogLine &parsed, std::uint64_t offset) {
  Record &record = start(dumpRecord_, Kind::dump, offset);
  record.first = parsed.first;
  record.last = parsed.last;
  // " hh hh ..." to bytes; the grammar has checked every digit.
  const char *from = parsed.bytes.data() + 1;
  for (unsigned i = 0; i < parsed.count; ++i, from += line_format::kDumpByteWidth) {
    dumpBytes_[i] = static_cast<std::uint8_t>(text::lowerHexValue(from[0]) << 4 | text::lowerHexValue(from[1]));
  }
  record.bytes = std::span<const std::uint8_t>(dumpBytes_, parsed.count);
  dumps_.dumpLine(serial_, record, filters_.shows(Kind::dump) && !filters_.onMessages());
}

void Reader::message(const LogLine &parsed, std::uint64_t offset) {
  dumps_.writerLogged(parsed.pid, parsed.tid);
  Record &record = start(messageRecord_, kindOf(parsed.kind), offset);
  record.time = parsed.time;
  record.module = parsed.module;
  record.pid = parsed.pid;
  record.tid = parsed.tid;
  record.plain = parsed.plain;
  // The fields of one kind of message line but not of another, as a new
  // record has them.
  record.text = {};
  record.code = 0;
  record.hex = record.description = record.errorNumber = record.systemText = record.length = {};
  record.lengthValue = 0;
  switch (parsed.kind) {
    case LineKind::start:
      break;
    case LineKind::err:
      record.text = parsed.text;
      record.code = parsed.code;
      record.hex = parsed.hex;
      record.description = parsed.description;
      break;
    case LineKind::syserr:
      record.text = parsed.text;
      record.errorNumber = parsed.errorNumber;
      record.systemText = parsed.systemText;
      if (!record.systemText.empty() && record.systemText.back() == '\r') {
        record.systemText.remove_suffix(1);
        systemTextLineEnd_ = true;
      }
      break;
    case LineKind::data:
      record.text = parsed.text;
      record.length = parsed.length;
      record.lengthValue = parsed.lengthValue;
      // Kept for its dump lines even when a filter leaves it out.
      dumps_.header(serial_, record, filters_.passes(record));
      return;
    default:
      record.text = parsed.text;
      break;
  }
  if (filters_.passes(record)) dumps_.record(record);
}

}  // namespace errorlog::logread
