// errorlog tool: parse, log files read back as JSON Lines.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "input.hpp"
#include "json_line.hpp"
#include "logread/followed_file.hpp"
#include "logread/input_error.hpp"
#include "logread/line_splitter.hpp"
#include "logread/reader.hpp"
#include "logread/text/hex.hpp"
#include "logread/record.hpp"
#include "chunked_parse.hpp"
#include "record_json.hpp"
#include "report.hpp"
#include "system.hpp"

namespace errorlog::tool {

namespace {

enum : int {
  kFollow = 'f',
  kStrict = kFirstLongOption,
  kKind,
  kModule,
  kPid,
  kCode,
  kSince,
  kUntil,
};

constexpr Option kOptions[] = {
    {"follow", kFollow, nullptr, "keep reading each FILE as it grows and across rotation (also -f)"},
    {"strict", kStrict, nullptr, "exit status 1 when a line is unparsed or torn"},
    {"kind", kKind, "KIND", "only objects of these kinds (a comma list; may be repeated)"},
    {"module", kModule, "TAG", "only message lines of these modules (a comma list; may be\nrepeated)"},
    {"pid", kPid, "N", "only message lines of these processes (a comma list; may be\nrepeated)"},
    {"code", kCode, "CODE",
     "only err lines of these status codes, decimal or 0x hex (a\ncomma list; may be repeated)"},
    {"since", kSince, "TIME",
     "only message lines at or after TIME, local time as\n"
     "YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or 'YYYY-MM-DD hh:mm:ss'"},
    {"until", kUntil, "TIME", "only message lines at or before TIME (a date: all of that day)"},
};

using logread::Kind;
using logread::nameOf;

// The members each kind of object adds to line and kind, in the order of
// the kinds, so that every kind is listed by the name objects carry.
constexpr Term kObjects[] = {
    {nameOf(Kind::start), "", "time, module, pid, tid: the \"Error Log started\" line"},
    {nameOf(Kind::info), "", "time, module, pid, tid, text"},
    {nameOf(Kind::err), "",
     "time, module, pid, tid, text, code, hex, description; for a\n"
     "sense-derived code status, senseKey, asc, ascq and fields"},
    {nameOf(Kind::syserr), "", "time, module, pid, tid, text, errno, systemText"},
    {nameOf(Kind::data), "",
     "time, module, pid, tid, text, length, bytes (the dump's bytes as\n"
     "hex, ?? for a byte whose line may be another header's);\n"
     "truncated true when the dump stopped short, bytesCut when more\n"
     "than 1 MiB came; ambiguous true and undecided, a list of\n"
     "{first, last, lines}, when the bytes first to last are in one of\n"
     "those dump lines, each of which may be another header's"},
    {nameOf(Kind::dump), "",
     "a dump line no header took: attached false, reason noHeader\n"
     "or ambiguous, first, last, bytes; headers, the lines of the\n"
     "headers an ambiguous line fits"},
    {nameOf(Kind::unparsed), "", "a line the grammar does not read: raw; cut true when it\nwas too long and its rest skipped"},
    {nameOf(Kind::torn), "", "the front of a line another writer's line was glued onto: raw"},
};
static_assert(std::size(kObjects) == logread::kKindNames.size(), "every kind of object is listed");

// Followed files quiet this long close their open dumps: a writer has
// written a dump's lines within that time of its header.
constexpr std::chrono::milliseconds kQuietBeforeClosing{1000};

bool hasShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '0' ? !logread::text::isDigit(text[i]) : text[i] != shape[i]) return false;
  }
  return true;
}

// The number written by the digits text[at, at + count).
unsigned digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
  return value;
}

// Whether "YYYY-MM-DDThh:mm:ss" names a day of the calendar and a time of
// day: no month 13, no 30 February, no 24:00:00 and no leap second (the log
// writes the time of day the system gives, which has none).
bool isRealTime(std::string_view iso) {
  const unsigned year = digitsAt(iso, 0, 4);
  const unsigned month = digitsAt(iso, 5, 2);
  const unsigned day = digitsAt(iso, 8, 2);
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  return digitsAt(iso, 11, 2) < 24 && digitsAt(iso, 14, 2) < 60 && digitsAt(iso, 17, 2) < 60;
}

// --since and --until: a local time as the ISO text lines are compared with.
std::string timeBound(const std::string &text, bool until) {
  std::string iso;
  if (hasShape(text, "0000-00-00")) {
    iso = text + (until ? "T23:59:59" : "T00:00:00");
  } else if (hasShape(text, "0000-00-00T00:00:00")) {
    iso = text;
  } else if (hasShape(text, "0000-00-00 00:00:00")) {
    iso = text.substr(0, 10) + "T" + text.substr(11);
  }
  const std::string option = until ? "--until" : "--since";
  if (iso.empty()) throw usageError(option + ": not a local time (YYYY-MM-DD[Thh:mm:ss]): " + shown(text));
  if (!isRealTime(iso)) throw usageError(option + ": no such date or time of day: " + shown(text));
  return iso;
}

using logread::Filters;
using logread::FollowedFile;
using logread::LineSplitter;
using logread::Reader;
using logread::SourceLine;

// "start, info, ... or torn", from the one list of kinds.
std::string kindList() {
  std::string list;
  for (std::size_t i = 0; i < logread::kKindNames.size(); ++i) {
    if (i > 0) list += i + 1 == logread::kKindNames.size() ? " or " : ", ";
    list += logread::kKindNames[i];
  }
  return list;
}

// A checked "YYYY-MM-DDThh:mm:ss" as the numbers records are compared by.
logread::LocalTime localTime(const std::string &iso) {
  const auto number = [&](std::size_t at, std::size_t count) {
    return static_cast<std::uint16_t>(digitsAt(iso, at, count));
  };
  return {number(0, 4),
          static_cast<std::uint8_t>(number(5, 2)),
          static_cast<std::uint8_t>(number(8, 2)),
          static_cast<std::uint8_t>(number(11, 2)),
          static_cast<std::uint8_t>(number(14, 2)),
          static_cast<std::uint8_t>(number(17, 2))};
}

// Every value given with the option key, each a comma list, in order.
std::vector<std::string> listValues(const Invocation &invocation, int key) {
  std::vector<std::string> values;
  for (const auto &[given, value] : invocation.options) {
    if (given != key) continue;
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = value.find(',', from);
      values.push_back(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  return values;
}

Filters readFilters(const Invocation &invocation) {
  Filters filters;
  if (invocation.has(kKind)) {
    filters.kinds = 0;
    for (const std::string &word : listValues(invocation, kKind)) {
      const std::optional<Kind> kind = logread::kindNamed(word);
      if (!kind) throw usageError("unknown kind " + shown(word) + " (" + kindList() + ")");
      filters.kinds |= logread::bitOf(*kind);
    }
  }
  filters.modules = listValues(invocation, kModule);
  for (const std::string &pid : listValues(invocation, kPid)) {
    if (pid.empty() || !hasShape(pid, std::string(pid.size(), '0'))) throw usageError("not a process id: " + shown(pid));
    filters.pids.emplace_back(logread::withoutLeadingZeros(pid));
  }
  for (const std::string &code : listValues(invocation, kCode)) {
    std::string error;
    const auto value = parseNumber(code, 0xFFFFFFFFu, "status code", error);
    if (!value) throw usageError(error);
    filters.codes.push_back(*value);
  }
  if (const auto since = invocation.value(kSince)) filters.since = localTime(timeBound(*since, false));
  if (const auto until = invocation.value(kUntil)) filters.until = localTime(timeBound(*until, true));
  return filters;
}

// out is flushed before each read, so that Input sees the objects made so
// far when it flushes standard output before a read that would wait.
void readToEnd(Input &input, LineSplitter &lines, Reader &reader, JsonLine &out) {
  SourceLine line;
  for (;;) {
    out.flush();
    std::size_t size = 0;
    char *room = lines.room(size);
    const std::size_t n = input.read(room, size);
    if (n == 0) break;
    lines.added(n);
    reader.lines(lines);
  }
  if (lines.rest(line)) reader.line(line);
  reader.closeDumps();
}

struct Followed {
  std::unique_ptr<FollowedFile> file;
  std::unique_ptr<LineSplitter> lines;
  std::unique_ptr<Reader> reader;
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
      followed.reader->lines(*followed.lines);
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

Failure outputLost() { return Failure{kExitFailure, "cannot write to standard output: its reader is gone"}; }

// Reads the followed files as they grow, for as long as anyone reads the
// output: everything new is put out before each wait, and the open dumps
// once the files have been quiet for a while.
[[noreturn]] void followFiles(std::vector<Followed> &followed, JsonLine &out) {
  using Clock = std::chrono::steady_clock;
  std::vector<FollowedFile *> files;
  for (Followed &entry : followed) files.push_back(entry.file.get());
  Clock::time_point quietSince = Clock::now();
  for (;;) {
    bool any = false;
    for (Followed &entry : followed) any = readAvailable(entry) || any;
    if (any) {
      quietSince = Clock::now();
      continue;
    }
    if (outputFailed(out)) throw outputLost();
    bool open = false;
    for (const Followed &entry : followed) open = open || entry.reader->hasOpenDumps();
    int timeout = -1;
    if (open) {
      const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quietSince);
      if (quiet >= kQuietBeforeClosing) {
        for (Followed &entry : followed) entry.reader->closeDumps();
        continue;
      }
      timeout = static_cast<int>((kQuietBeforeClosing - quiet).count());
    }
    if (logread::waitForNews(files, timeout, 1) == logread::WaitResult::outputGone) throw outputLost();
  }
}

}  // namespace

constinit const CommandInfo kParseInfo = {
    .options = kOptions,
    .operands = "[FILE...]",
    .summary = "read log files as JSON Lines",
    .about = "Reads log files as the library writes them (LF or CR LF line ends), or\n"
             "standard input when no FILE or '-' is given, and prints one JSON object a\n"
             "line. Every object has line (its number in its file) and kind, and file\n"
             "when several FILEs are read; each kind adds its members:\n",
    .terms = kObjects,
    .notes = "Dump lines join the data header whose next offset they continue; a line\n"
             "torn by a killed writer is split where the glued line starts. Bytes that\n"
             "are not UTF-8 are written as \\u00XX. The filters hold together: an object\n"
             "is printed when it passes all given.\n"
             "Exit status: 0; 1 with --strict when some line was unparsed or torn, or\n"
             "when output could not be written; 2 when a FILE cannot be read.\n",
    .examples = "  $ errorlog parse --kind err,syserr --since 2026-12-22 app.log\n"
                "      the error lines of app.log from 22 December on\n"
                "  $ errorlog parse -f app.log | jq -r 'select(.kind == \"err\") | .text'\n"
                "      the text of each error line as it is logged\n",
};

int runParse(const Invocation &invocation) {
  const Filters filters = readFilters(invocation);
  const bool follow = invocation.has(kFollow);
  std::vector<std::string> paths = invocation.operands;
  if (paths.empty()) paths.emplace_back("-");
  const bool named = paths.size() > 1;

  // Objects leave in large writes: out hands standard output a block at a
  // time, before each read, and standard output is flushed when the input
  // would wait, by Input for standard input and here for followed files.
  // A block goes past stdio's buffer but for what is left over of a whole
  // number of buffers, which a small buffer keeps small.
  std::setvbuf(stdout, nullptr, _IOFBF, 4096);
  // A pipe of the usual 64 KiB takes a block in many pieces, each a wait
  // for the reader; room for a whole block lets the two run side by side.
  enlargeOutputPipe(JsonLine::kBlock);
  // Flushed by its destructor too, when a failure ends the run.
  JsonLine out(stdout);
  RecordJson records(out);

  int status = kExitOk;
  std::uint64_t problems = 0;
  std::vector<Followed> followed;
  // Made for the first file read to its end.
  std::unique_ptr<ChunkedParse> chunked;
  for (const std::string &path : paths) {
    std::uint64_t start = 0;
    const bool offsetsKnown = fileOffsets(path, start);
    if (offsetsKnown && !follow) {
      // A file read to its end, whose reads never wait, is read on several
      // threads; what may wait (a pipe, a terminal, a followed file) has
      // its objects put out as they come.
      try {
        Input input(path);
        // A compressed file's offsets are those of the log it holds.
        if (input.decompress() != logread::Compression::none) start = 0;
        if (!chunked) chunked = std::make_unique<ChunkedParse>(stdout, ChunkedParse::workersForThisMachine());
        // The objects of the inputs before it leave first.
        out.flush();
        problems += chunked->read(input, start, filters, named ? path : std::string());
      } catch (const Failure &failure) {
        if (failure.status != kExitUsage) throw;
        reportError(failure.message);
        status = kExitUsage;
      }
      continue;
    }
    auto reader = std::make_unique<Reader>(filters, named ? path : std::string(), offsetsKnown, records);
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
      input.decompress();
      readToEnd(input, *lines, *reader, out);
    } catch (const logread::InputError &error) {
      throw inputError("cannot read " + shown(error.path) + ": " + error.reason);
    } catch (const Failure &failure) {
      if (failure.status != kExitUsage || follow) throw;
      // A file that cannot be read is reported, and the others are read.
      reader->closeDumps();
      reportError(failure.message);
      status = kExitUsage;
    }
    problems += reader->problems();
  }

  if (!followed.empty()) {
    try {
      followFiles(followed, out);
    } catch (const logread::InputError &error) {
      throw inputError("cannot read " + shown(error.path) + ": " + error.reason);
    }
  }
  if (status == kExitOk && problems > 0 && invocation.has(kStrict)) status = kExitFailure;
  return status;
}

}  // namespace errorlog::tool
