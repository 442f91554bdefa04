// errorlog tool: parse, log files read back as JSON Lines.
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "arguments.hpp"
#include "commands.hpp"
#include "dump_attacher.hpp"
#include "followed_file.hpp"
#include "input.hpp"
#include "json_line.hpp"
#include "line_splitter.hpp"
#include "log_grammar.hpp"
#include "output.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

// The longest line the library writes, without its newline.
constexpr std::size_t kLongestLogLine = 255;
// Where a write stopped by a killed writer ends in a file.
constexpr std::uint64_t kTornBoundary = 4096;
// The room an object takes beyond its line's bytes: keys, the line number,
// an err line's sense fields, an ambiguous dump line's list of headers.
constexpr std::size_t kFixedRoom = 512 + 24 * DumpAttacher::kMaxOpen;
// A followed file idle this many polls closes its open dumps.
constexpr int kIdlePollsBeforeClosing = 10;

enum KindBit : unsigned {
  kStart = 1u << 0,
  kInfo = 1u << 1,
  kErr = 1u << 2,
  kSyserr = 1u << 3,
  kData = 1u << 4,
  kDump = 1u << 5,
  kUnparsed = 1u << 6,
  kTorn = 1u << 7,
};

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

// A line number as decimal text, counted up in place: every object starts
// with one, and adding one to text costs less than writing a number.
class LineNumber {
 public:
  void next() {
    ++value_;
    std::size_t at = sizeof digits_;
    while (at > begin_ && digits_[at - 1] == '9') digits_[--at] = '0';
    if (at == begin_) {
      digits_[--begin_] = '1';
    } else {
      ++digits_[at - 1];
    }
  }
  void restart() {
    value_ = 0;
    begin_ = sizeof digits_;
  }
  std::uint64_t value() const { return value_; }
  std::string_view text() const { return {digits_ + begin_, sizeof digits_ - begin_}; }

 private:
  std::uint64_t value_ = 0;
  char digits_[20] = {};  // as many as 2^64 - 1 has
  std::size_t begin_ = sizeof digits_;
};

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

Failure usage(const std::string &message) { return usageError("parse: " + message + " (see 'errorlog parse --help')"); }

std::string_view withoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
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

bool hasShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

// --since and --until: a local time as the ISO text lines are compared with.
std::string timeBound(const std::string &text, bool until) {
  if (hasShape(text, "0000-00-00")) return text + (until ? "T23:59:59" : "T00:00:00");
  if (hasShape(text, "0000-00-00T00:00:00")) return text;
  if (hasShape(text, "0000-00-00 00:00:00")) return text.substr(0, 10) + "T" + text.substr(11);
  throw usage(std::string("--") + (until ? "until" : "since") + ": not a local time (YYYY-MM-DD[Thh:mm:ss]): " +
              shown(text));
}

struct Filters {
  unsigned kinds = ~0u;
  std::optional<std::string> module;
  std::optional<std::string> pid;
  std::optional<std::uint32_t> code;
  std::optional<std::string> since;
  std::optional<std::string> until;

  // Whether a filter reads a message line's fields: then lines without
  // them are left out.
  bool onMessages() const { return module || pid || code || since || until; }
};

Filters readFilters(const Invocation &invocation) {
  Filters filters;
  bool anyKind = false;
  unsigned kinds = 0;
  for (const auto &[key, value] : invocation.options) {
    if (key != kOptionKind) continue;
    anyKind = true;
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = value.find(',', from);
      const std::string word = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      unsigned bit = 0;
      for (const KindName &kind : kKindNames) {
        if (word == kind.name) bit = kind.bit;
      }
      if (bit == 0) {
        throw usage("unknown kind " + shown(word) + " (start, info, err, syserr, data, dump, unparsed or torn)");
      }
      kinds |= bit;
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  if (anyKind) filters.kinds = kinds;
  filters.module = invocation.value(kOptionModule);
  if (const auto pid = invocation.value(kOptionPid)) {
    if (!hasShape(*pid, std::string(pid->size(), '0')) || pid->empty()) throw usage("not a process id: " + shown(*pid));
    filters.pid = std::string(withoutLeadingZeros(*pid));
  }
  if (const auto code = invocation.value(kOptionCode)) {
    std::string error;
    filters.code = parseNumber(*code, 0xFFFFFFFFu, "status code", error);
    if (!filters.code) throw usageError(error);
  }
  if (const auto since = invocation.value(kOptionSince)) filters.since = timeBound(*since, false);
  if (const auto until = invocation.value(kOptionUntil)) filters.until = timeBound(*until, true);
  return filters;
}

// The members a sense-derived code adds to its err object, kept by code:
// making them costs more than the rest of the line, and a log repeats its
// codes.
class SenseFields {
 public:
  std::string_view of(std::uint32_t code) {
    Slot &slot = slots_[(code ^ code >> 12 ^ code >> 24) % kSlots];
    if (!slot.filled || slot.code != code) {
      slot.json = senseFieldsJson(code);
      slot.code = code;
      slot.filled = true;
    }
    return slot.json;
  }

 private:
  static constexpr std::size_t kSlots = 256;
  struct Slot {
    std::uint32_t code = 0;
    bool filled = false;
    std::string json;
  };
  Slot slots_[kSlots];
};

// One input's lines turned into objects: its line numbers, its open dumps,
// and the torn lines found in it.
class LogReader {
 public:
  // file is the name the objects carry, empty for none. offsetsKnown says
  // the lines' offsets are the file's own, which finds torn lines cut where
  // the kernel cuts a killed writer's write.
  // The objects go to out, which the readers of one run share, so that
  // they leave in the order they are made.
  LogReader(const Filters &filters, std::string file, bool offsetsKnown, JsonLine &out)
      : filters_(filters),
        file_(std::move(file)),
        offsetsKnown_(offsetsKnown),
        json_(out),
        dumps_([&out](std::string_view json) { out.append(json); }) {}

  void line(const SourceLine &source) {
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
      const std::size_t glued = tornAt(text, offset, parsed.kind);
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

  // Line numbers start again: the followed path names a new file.
  void restart() { line_.restart(); }
  // Nothing more may come for the open dumps.
  void closeDumps() { dumps_.closeAll(); }
  bool hasOpenDumps() const { return dumps_.hasOpen(); }
  std::uint64_t problems() const { return problems_; }

 private:
  // Where a message line glued onto a torn one starts, or npos. A line the
  // grammar does not read from its start, or longer than any the library
  // writes, is torn where a message line starts inside it. Any other line
  // is torn only where its bytes cross a 4096-byte boundary of the file and
  // a message line starts right there: a message quoting a log line is
  // legal text, and that is where a killed writer's write ends.
  std::size_t tornAt(std::string_view text, std::uint64_t offset, LineKind kind) const {
    if (kind == LineKind::none || text.size() > kLongestLogLine) return findMessageStart(text, 1);
    if (!offsetsKnown_) return std::string_view::npos;
    const std::uint64_t boundary = (offset / kTornBoundary + 1) * kTornBoundary;
    if (boundary >= offset + text.size()) return std::string_view::npos;
    const auto at = static_cast<std::size_t>(boundary - offset);
    LogLine scratch;
    return matchMessage(text.substr(at), scratch) ? at : std::string_view::npos;
  }

  // Starts the object of a line of size bytes: every member it gets is
  // made from the line's bytes, the file's name and a few fixed texts.
  JsonLine &begin(unsigned kind, std::size_t size) {
    json_.begin(jsonStringRoom(size + file_.size()) + kFixedRoom);
    if (!file_.empty()) json_.string("file", file_);
    json_.name("line");
    json_.raw(line_.text());
    json_.plain("kind", kindName(kind));
    return json_;
  }

  bool shownKind(unsigned kind) const { return (filters_.kinds & kind) != 0; }

  // The object just ended, in its place: kept where it was written unless
  // it must wait behind an open header.
  void put() {
    if (dumps_.holding()) {
      dumps_.object(json_.text());
    } else {
      json_.keep();
    }
  }

  void unparsed(unsigned kind, std::string_view raw, bool cut) {
    ++problems_;
    if (!shownKind(kind) || filters_.onMessages()) return;
    JsonLine &json = begin(kind, raw.size());
    json.string("raw", raw);
    if (cut) json.boolean("cut", true);
    json.end();
    put();
  }

  void dump(const LogLine &parsed) {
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
    put();
  }

  bool passes(const LogLine &parsed, unsigned kind, const char (&iso)[19]) const {
    if (!shownKind(kind)) return false;
    if (filters_.module && parsed.module != *filters_.module) return false;
    if (filters_.pid && withoutLeadingZeros(parsed.pid) != *filters_.pid) return false;
    if (filters_.code && (kind != kErr || parsed.code != *filters_.code)) return false;
    const std::string_view time(iso, sizeof iso);
    if (filters_.since && time < *filters_.since) return false;
    if (filters_.until && time > *filters_.until) return false;
    return true;
  }

  void message(const LogLine &parsed) {
    dumps_.writerLogged(parsed.pid, parsed.tid);
    const unsigned kind = kindBit(parsed.kind);
    char iso[19];
    isoTime(parsed.time, iso);
    std::string_view systemText = parsed.systemText;
    if (parsed.kind == LineKind::syserr && !systemText.empty() && systemText.back() == '\r') {
      systemText.remove_suffix(1);
      systemTextLineEnd_ = true;
    }
    const bool shown = passes(parsed, kind, iso);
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
    put();
  }

  const Filters &filters_;
  std::string file_;
  bool offsetsKnown_;
  JsonLine &json_;
  DumpAttacher dumps_;
  SenseFields senseFields_;
  std::vector<std::uint64_t> candidates_;
  LogLine parsed_;
  LineNumber line_;
  std::uint64_t serial_ = 0;
  std::uint64_t problems_ = 0;
  bool systemTextLineEnd_ = false;
};

// Whether reading path (or standard input, for "-") from where it stands
// gives the file's own offsets, counted from the returned start.
bool fileOffsets(const std::string &path, std::uint64_t &start) {
  start = 0;
  struct stat status {};
  if (path != "-") return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == S_IFREG;
#if defined(_WIN32)
  return false;
#else
  if (::fstat(0, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const off_t at = ::lseek(0, 0, SEEK_CUR);
  if (at < 0) return false;
  start = static_cast<std::uint64_t>(at);
  return true;
#endif
}

// out is flushed before each read, so that Input sees the objects made so
// far when it flushes standard output before a read that would wait.
void readToEnd(Input &input, LineSplitter &lines, LogReader &reader, JsonLine &out) {
  SourceLine line;
  for (;;) {
    out.flush();
    std::size_t size = 0;
    char *room = lines.room(size);
    const std::size_t n = input.read(room, size);
    if (n == 0) break;
    lines.added(n);
    while (lines.next(line)) reader.line(line);
  }
  if (lines.rest(line)) reader.line(line);
  reader.closeDumps();
}

struct Followed {
  std::unique_ptr<FollowedFile> file;
  std::unique_ptr<LineSplitter> lines;
  std::unique_ptr<LogReader> reader;
};

// Reads what a followed file has now; false when it had nothing.
bool readAvailable(Followed &followed) {
  bool any = false;
  SourceLine line;
  for (;;) {
    const FollowedFile::Event event = followed.file->poll(*followed.lines);
    if (event == FollowedFile::Event::none) return any;
    any = true;
    if (event == FollowedFile::Event::data) {
      while (followed.lines->next(line)) followed.reader->line(line);
      continue;
    }
    // The old contents are all read; the lines from here on are another
    // file's, or the file's again from its start.
    if (followed.lines->rest(line)) followed.reader->line(line);
    followed.lines->reset(0);
    followed.reader->restart();
  }
}

bool outputFailed(JsonLine &out) {
  out.flush();
  return std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
}

}  // namespace

int runParse(const Invocation &invocation) {
  const Filters filters = readFilters(invocation);
  const bool follow = invocation.has(kOptionFollow);
  std::vector<std::string> paths = invocation.operands;
  if (paths.empty()) paths.emplace_back("-");
  const bool named = paths.size() > 1;

  // Objects leave in large writes: out hands standard output a block at a
  // time, before each read, and standard output is flushed when the input
  // would wait, by Input for standard input and here for followed files.
  // A block goes past stdio's buffer but for what is left over of a whole
  // number of buffers, which a small buffer keeps small.
  std::setvbuf(stdout, nullptr, _IOFBF, 4096);
#if defined(F_SETPIPE_SZ)
  // A pipe of the usual 64 KiB takes a block in many pieces, each a wait
  // for the reader; room for a whole block (where the system allows it)
  // lets the two run side by side. On anything but a pipe this fails and
  // changes nothing.
  ::fcntl(1, F_SETPIPE_SZ, static_cast<int>(JsonLine::kBlock));
#endif
  // Flushed by its destructor too, when a failure ends the run.
  JsonLine out(stdout);

  int status = kExitOk;
  std::uint64_t problems = 0;
  std::vector<Followed> followed;
  for (const std::string &path : paths) {
    std::uint64_t start = 0;
    const bool offsetsKnown = fileOffsets(path, start);
    auto reader = std::make_unique<LogReader>(filters, named ? path : std::string(), offsetsKnown, out);
    auto lines = std::make_unique<LineSplitter>();
    lines->reset(start);
    try {
      if (follow && path != "-") {
        Followed entry{std::make_unique<FollowedFile>(path), std::move(lines), std::move(reader)};
        readAvailable(entry);
        followed.push_back(std::move(entry));
        continue;
      }
      Input input(path);
      readToEnd(input, *lines, *reader, out);
    } catch (const Failure &failure) {
      if (failure.status != kExitUsage || follow) throw;
      // A file that cannot be read is reported, and the others are read.
      reader->closeDumps();
      reportError(failure.message);
      status = kExitUsage;
    }
    problems += reader->problems();
  }

  int idle = 0;
  while (!followed.empty()) {
    bool any = false;
    for (Followed &entry : followed) any = readAvailable(entry) || any;
    if (any) {
      idle = 0;
      continue;
    }
    if (outputFailed(out)) return kExitFailure;
    if (++idle == kIdlePollsBeforeClosing) {
      for (Followed &entry : followed) entry.reader->closeDumps();
      if (outputFailed(out)) return kExitFailure;
    }
    FollowedFile::pause();
  }
  if (status == kExitOk && problems > 0 && invocation.has(kOptionStrict)) status = kExitFailure;
  return status;
}

}  // namespace errorlog::tool
