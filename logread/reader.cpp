// logread: the lines of one log input turned into parse's JSON
// objects.
#include "reader.hpp"

#include <bit>
#include <cstring>
#include <utility>

#include "errorlog.h"
#include "output.hpp"

namespace errorlog::logread {

namespace {

// The longest line the library writes, without its newline.
constexpr std::size_t kLongestLogLine = 255;
// Where a write stopped by a killed writer ends in a file.
constexpr std::uint64_t kTornBoundary = 4096;

struct KindName {
  std::string_view name;
  unsigned bit;
};

constexpr KindName kKindNames[] = {
    {"start", kStart}, {"info", kInfo}, {"err", kErr}, {"syserr", kSyserr},
    {"data", kData},   {"dump", kDump}, {"unparsed", kUnparsed}, {"torn", kTorn},
};

// kKindNames lists the kinds in the order of their bits.
std::string_view kindName(unsigned bit) { return kKindNames[std::countr_zero(bit)].name; }

unsigned kindBit(LineKind kind) {
  switch (kind) {
    case LineKind::start: return kStart;
    case LineKind::info: return kInfo;
    case LineKind::err: return kErr;
    case LineKind::syserr: return kSyserr;
    case LineKind::data: return kData;
    case LineKind::dump: return kDump;
    case LineKind::none: break;
  }
  return kUnparsed;
}

// "MM/DD/YYYY hh:mm:ss" as "YYYY-MM-DDThh:mm:ss".
void isoTime(std::string_view time, char (&out)[19]) {
  std::memcpy(out, time.data() + 6, 4);
  out[4] = '-';
  std::memcpy(out + 5, time.data(), 2);
  out[7] = '-';
  std::memcpy(out + 8, time.data() + 3, 2);
  out[10] = 'T';
  std::memcpy(out + 11, time.data() + 11, 8);
}

// Where a message line glued onto a torn one starts, or npos. A line the
// grammar does not read from its start, or longer than any the library
// writes, is torn where a message line starts inside it. Any other line is
// torn only where its bytes cross a 4096-byte boundary of the file (when
// the offsets are the file's own) and a message line starts right there: a
// message quoting a log line is legal text, and that is where a killed
// writer's write ends.
std::size_t tornAt(std::string_view text, std::uint64_t offset, LineKind kind, bool offsetsKnown) {
  if (kind == LineKind::none || text.size() > kLongestLogLine) return findMessageStart(text, 1);
  if (!offsetsKnown) return std::string_view::npos;
  const std::uint64_t boundary = (offset / kTornBoundary + 1) * kTornBoundary;
  if (boundary >= offset + text.size()) return std::string_view::npos;
  const auto at = static_cast<std::size_t>(boundary - offset);
  LogLine scratch;
  return matchMessage(text.substr(at), scratch) ? at : std::string_view::npos;
}

// The object just ended, in its place: kept where it was written unless it
// must wait behind an open header.
void put(DumpAttacher &dumps, JsonLine &json) {
  if (dumps.holding()) {
    dumps.object(json.text());
  } else {
    json.keep();
  }
}

// Whether the filters keep a message line of kind, its time in iso.
bool passes(const Filters &filters, const LogLine &parsed, unsigned kind, const char (&iso)[19]) {
  if ((filters.kinds & kind) == 0) return false;
  if (filters.module && parsed.module != *filters.module) return false;
  if (filters.pid && withoutLeadingZeros(parsed.pid) != *filters.pid) return false;
  if (filters.code && (kind != kErr || parsed.code != *filters.code)) return false;
  const std::string_view time(iso, sizeof iso);
  if (filters.since && time < *filters.since) return false;
  if (filters.until && time > *filters.until) return false;
  return true;
}

}  // namespace

unsigned kindBitNamed(std::string_view name) {
  for (const KindName &kind : kKindNames) {
    if (name == kind.name) return kind.bit;
  }
  return 0;
}

std::string_view withoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

void LogReader::SenseFields::fill(Slot &slot, std::uint32_t code) {
  slot.json = senseFieldsJson(code);
  slot.code = code;
  slot.filled = true;
}

LogReader::LogReader(const Filters &filters, std::string file, bool offsetsKnown, JsonLine &out)
    : filters_(filters),
      file_(std::move(file)),
      offsetsKnown_(offsetsKnown),
      json_(out),
      dumps_([&out](std::string_view json) { out.append(json); }) {}

inline void LogReader::read(const SourceLine &source) {
  line_.next();
  ++serial_;
  dumps_.startLine(serial_);
  // A Windows system text ends in a line end of its own, which leaves an
  // empty line after its syserr line.
  const bool ownLineEnd = systemTextLineEnd_;
  systemTextLineEnd_ = false;
  if (ownLineEnd && source.text.empty()) return;
  if (source.cut) {
    unparsed(kUnparsed, source.text, true);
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
        unparsed(kUnparsed, text, false);
      } else if (parsed.kind == LineKind::dump) {
        dump(parsed);
      } else {
        message(parsed);
      }
      return;
    }
    unparsed(kTorn, text.substr(0, glued), false);
    text.remove_prefix(glued);
    offset += glued;
  }
}

void LogReader::lines(LineSplitter &splitter) {
  SourceLine source;
  while (splitter.next(source)) read(source);
}

void LogReader::line(const SourceLine &source) { read(source); }

// Starts the object of a line of size bytes: every member it gets is made
// from the line's bytes, the file's name and a few fixed texts.
JsonLine &LogReader::begin(unsigned kind, std::size_t size) {
  json_.begin(jsonStringRoom(size + file_.size()) + kFixedRoom);
  if (!file_.empty()) json_.string("file", file_);
  json_.name("line");
  json_.raw(line_.text());
  json_.plain("kind", kindName(kind));
  return json_;
}

void LogReader::unparsed(unsigned kind, std::string_view raw, bool cut) {
  ++problems_;
  if (!shownKind(kind) || filters_.onMessages()) return;
  JsonLine &json = begin(kind, raw.size());
  json.string("raw", raw);
  if (cut) json.boolean("cut", true);
  json.end();
  put(dumps_, json_);
}

void LogReader::dump(const LogLine &parsed) {
  const DumpAttacher::Fit fit = dumps_.attach(serial_, parsed, candidates_);
  if (fit == DumpAttacher::Fit::attached || !shownKind(kDump) || filters_.onMessages()) return;
  JsonLine &json = begin(kDump, parsed.bytes.size());
  json.boolean("attached", false);
  json.plain("reason", fit == DumpAttacher::Fit::ambiguous ? "ambiguous" : "noHeader");
  json.number("first", parsed.first);
  json.number("last", parsed.last);
  json.name("bytes");
  json.raw("\"");
  for (std::size_t i = 0; i < parsed.bytes.size(); i += 3) json.raw(parsed.bytes.substr(i + 1, 2));
  json.raw("\"");
  if (!candidates_.empty()) {
    json.name("headers");
    std::string list = "[";
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      if (i > 0) list += ',';
      list += std::to_string(candidates_[i]);
    }
    json.raw(list + "]");
  }
  json.end();
  put(dumps_, json_);
}

void LogReader::message(const LogLine &parsed) {
  dumps_.writerLogged(parsed.pid, parsed.tid);
  const unsigned kind = kindBit(parsed.kind);
  char iso[19];
  isoTime(parsed.time, iso);
  std::string_view systemText = parsed.systemText;
  if (parsed.kind == LineKind::syserr && !systemText.empty() && systemText.back() == '\r') {
    systemText.remove_suffix(1);
    systemTextLineEnd_ = true;
  }
  const bool shown = passes(filters_, parsed, kind, iso);
  if (!shown && parsed.kind != LineKind::data) return;
  JsonLine &json = json_;
  if (shown) {
    begin(kind, parsed.time.size() + parsed.body.size() + parsed.module.size() + parsed.pid.size() + parsed.tid.size());
    json.plain("time", std::string_view(iso, sizeof iso));
    json.string("module", parsed.module);
    json.integer("pid", parsed.pid);
    json.integer("tid", parsed.tid);
    if (parsed.kind != LineKind::start) json.string("text", parsed.text);
  }
  switch (parsed.kind) {
    case LineKind::err: {
      json.number("code", parsed.code);
      json.name("hex");
      json.raw("\"0x");
      json.raw(parsed.hex);
      json.raw("\"");
      json.string("description", parsed.description);
      if (isKELMErrorCode(parsed.code) != 0) json.raw(senseFields_.of(parsed.code));
      break;
    }
    case LineKind::syserr:
      json.integer("errno", parsed.errorNumber);
      json.string("systemText", systemText);
      break;
    case LineKind::data:
      if (shown) json.integer("length", parsed.length);
      // The object is finished when its dump is.
      dumps_.openHeader(serial_, line_.value(), parsed.pid, parsed.tid, parsed.lengthValue,
                        shown ? std::string(json.text()) : std::string(), shown);
      return;
    default:
      break;
  }
  json.end();
  put(dumps_, json_);
}

}  // namespace errorlog::logread
