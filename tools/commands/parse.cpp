// errorlog tool: parse, log files read back as JSON Lines, text or CSV.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.hpp"
#include "bundle.hpp"
#include "bundle_input.hpp"
#include "commands.hpp"
#include "filter_options.hpp"
#include "input.hpp"
#include "json_line.hpp"
#include "log_sniff.hpp"
#include "logread/followed_file.hpp"
#include "logread/input_error.hpp"
#include "logread/line_splitter.hpp"
#include "logread/merged_records.hpp"
#include "logread/reader.hpp"
#include "logread/text/hex.hpp"
#include "logread/record.hpp"
#include "chunked_parse.hpp"
#include "record_csv.hpp"
#include "record_format.hpp"
#include "rendered_records.hpp"
#include "report.hpp"
#include "system.hpp"

namespace errorlog::tool {

namespace {

enum : int {
  kFollow = 'f',
  kStrict = kFirstLongOption,
  kFormat,
  kMerge,
  kHost,
};

constexpr std::array<Option, 5> kOwnOptions = {{
    {"follow", kFollow, nullptr, "read each FILE on as it grows and across rotation (also -f)"},
    {"strict", kStrict, nullptr, "exit status 1 when a line is unparsed or torn"},
    {"format", kFormat, "NAME", "json (JSON Lines, the default), text (the log's lines) or csv\n(a row a record); see below"},
    {"merge", kMerge, nullptr,
     "interleave the logs by time, each log's own order kept (a dump\nwith its header)"},
    {"host", kHost, "NAME", "the host the FILEs come from, named by every record"},
}};
constexpr auto kOptions = joinOptions(kOwnOptions, kFilterOptions);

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

using logread::Filters;
using logread::FollowedFile;
using logread::LineSplitter;
using logread::Reader;
using logread::SourceLine;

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

// The help's notes. The CSV columns are listed in them by name, and the
// list is checked against the writer's own when compiled.
constexpr char kNotes[] =
    "A FILE may be a folder: every file below it is read, each named with the\n"
    "host its folder names (unless --host is given), a log's rotations oldest\n"
    "first (app.log.2.gz, app.log.1, app.log). --merge interleaves the logs\n"
    "by time; a record without a time, or whose clock went back, keeps its\n"
    "place in its log.\n"
    "Dump lines join the data header whose next offset they continue; a line\n"
    "torn by a killed writer is split where the glued line starts. Bytes that\n"
    "are not UTF-8 are written as \\u00XX. The filters hold together: an object\n"
    "is printed when it passes all given.\n"
    "--format text prints each record as the log's own lines, rebuilt from its\n"
    "fields: a message line as written (without a CR); after an err line\n"
    "\"  description: TEXT\" when the library describes its code otherwise, and\n"
    "\"  sense: status=N senseKey=N asc=N ascq=N fields=TEXT\" for a\n"
    "sense-derived code; after a data header its dump lines, 16 bytes a line\n"
    "(?? for a byte whose line may be another header's), \"  flags: truncated,\n"
    "ambiguous, bytes cut\" with those it has and \"  undecided: FIRST-LAST in\n"
    "line N\" (or \"in one of lines N, M\") for each undecided range. A dump\n"
    "line no header took is \"[dump, no header] LINE\" or \"[dump, ambiguous:\n"
    "headers N, M] LINE\", an unparsed line \"[unparsed] RAW\" (\"[unparsed,\n"
    "cut] RAW\" when its rest was skipped) and a torn one \"[torn] RAW\". So a\n"
    "message or dump line of the log starts with a digit, any other line of\n"
    "the log with [ and a note on the record above with two spaces. With\n"
    "several FILEs each line starts with \"FILE: \" (\"HOST FILE: \" when the\n"
    "host is known). Bytes that are not\n"
    "printable UTF-8 are written as \\xHH (a tab stays); lines end in LF.\n"
    "--format csv prints a header row, then a row a record (RFC 4180: rows\n"
    "end in CR LF; a field holding a comma, a quote or a line end is quoted,\n"
    "its quotes doubled). The columns, always these in this order, are the\n"
    "members above: file, host, line, kind, time, module, pid, tid, text,\n"
    "code, hex, description, status, senseKey, asc, ascq, fields, errno,\n"
    "systemText, length, bytes, truncated, ambiguous, bytesCut, undecided,\n"
    "attached, reason, first, last, headers, raw, cut. A field is empty where\n"
    "the record lacks the member, and else the member's value: bytes one hex\n"
    "string, undecided and headers their JSON text, a byte of a string that\n"
    "is not UTF-8 the character U+0080 to U+00FF of its value.\n"
    "Exit status: 0; 1 with --strict when some line was unparsed or torn, or\n"
    "when output could not be written; 2 when a FILE cannot be read.\n";

// Whether notes names every CSV column after "The columns", each as a
// word of its own followed by a comma or a full stop, in the columns' order.
constexpr bool namesColumnsInOrder(std::string_view notes) {
  std::size_t at = notes.find("The columns");
  for (const std::string_view column : RecordCsv::kColumns) {
    for (;;) {
      if (at == std::string_view::npos) return false;
      at = notes.find(column, at);
      if (at == std::string_view::npos) return false;
      const bool word = (notes[at - 1] == ' ' || notes[at - 1] == '\n') && at + column.size() < notes.size() &&
                        (notes[at + column.size()] == ',' || notes[at + column.size()] == '.');
      at += column.size();
      if (word) break;
    }
  }
  return true;
}
static_assert(namesColumnsInOrder(kNotes), "the help lists the CSV columns as the writer has them");

}  // namespace

constinit const CommandInfo kParseInfo = {
    .options = kOptions,
    .operands = "[FILE...]",
    .summary = "read log files as JSON Lines, text or CSV",
    .about = "Reads log files as the library writes them (LF or CR LF line ends), or\n"
             "standard input when no FILE or '-' is given, and prints one JSON object a\n"
             "line (or, with --format, the log's lines or CSV rows, as below). Every\n"
             "object has line (its number in its file) and kind, and file when several\n"
             "FILEs are read; each kind adds its members:\n",
    .terms = kObjects,
    .notes = kNotes,
    .examples = "  $ errorlog parse --kind err,syserr --since 2026-12-22 app.log\n"
                "      the error lines of app.log from 22 December on\n"
                "  $ errorlog parse -f app.log | jq -r 'select(.kind == \"err\") | .text'\n"
                "      the text of each error line as it is logged\n"
                "  $ errorlog parse --format text --kind err app.log.1.gz\n"
                "      the error lines of a rotated log, with what their codes say\n"
                "  $ errorlog parse --format csv app.log >app.csv\n"
                "      every record, a row each, for a spreadsheet\n",
};

int runParse(const Invocation &invocation) {
  const Filters filters = filtersOf(invocation);
  const bool follow = invocation.has(kFollow);
  const bool merge = invocation.has(kMerge);
  if (follow && merge) throw usageError("--merge reads logs to their ends: it does not take --follow");
  std::vector<std::string> operands = invocation.operands;
  if (operands.empty()) operands.emplace_back("-");
  // Directories give their files, each named with the host its folder is
  // unless --host says otherwise, and a log's rotations oldest first.
  const std::optional<std::string> hostGiven = invocation.value(kHost);
  // Followed paths are taken as they are: a follower reads what comes to
  // a path, and says why a folder cannot be followed.
  std::vector<BundleLog> logs;
  std::vector<std::string> withoutLogs;
  if (follow) {
    for (const std::string &operand : operands) logs.push_back({operand, "", {{operand, ""}}});
  } else {
    logs = bundleOf(operands, withoutLogs);
  }
  std::vector<BundleFile> files;
  for (BundleLog &log : logs) {
    if (hostGiven) log.host = *hostGiven;
    for (BundleFile &file : log.files) {
      if (hostGiven) file.host = *hostGiven;
      files.push_back(file);
    }
  }
  const bool named = files.size() > 1 || logs.size() != operands.size() || merge;
  RecordFormat format = RecordFormat::json;
  if (const std::optional<std::string> name = invocation.value(kFormat)) {
    const std::optional<RecordFormat> known = recordFormatNamed(*name);
    if (!known) throw usageError("unknown format " + shown(*name) + " (" + recordFormatList() + ")");
    format = *known;
  }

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
  const std::unique_ptr<logread::Sink> records = makeRecordWriter(format, out);
  if (const std::string_view preamble = recordPreamble(format); !preamble.empty()) out.append(preamble);

  int status = kExitOk;
  std::uint64_t problems = 0;
  for (const std::string &folder : withoutLogs) {
    reportError("no log files in " + shown(folder));
    status = kExitUsage;
  }
  if (merge) {
    // The logs are read ahead on threads of their own, as many as there are
    // logs and the machine has room for, while this one merges.
    const unsigned readers = std::min<unsigned>(static_cast<unsigned>(logs.size()),
                                                ChunkedParse::workersForThisMachine() + 1);
    returnLargeBlocksWhenFreed();
    // Each reading thread makes its records into the format too: the merge
    // only copies their bytes in order.
    RenderedOutput rendered(out);
    logread::MergedRecords merged(
        filters, rendered, [format] { return std::make_unique<RecordRenderer>(format); },
        logs.size() > 1 ? readers : 0);
    std::atomic<int> merging = status;
    for (const BundleLog &log : logs) merged.add(std::make_unique<BundleInput>(log.files, merging), log.host);
    merged.run();
    status = merging;
    problems = merged.problems();
    if (status == kExitOk && problems > 0 && invocation.has(kStrict)) status = kExitFailure;
    return status;
  }
  std::vector<Followed> followed;
  // Made for the first file read to its end.
  std::unique_ptr<ChunkedParse> chunked;
  for (const BundleFile &file : files) {
    const std::string &path = file.path;
    std::uint64_t start = 0;
    const bool offsetsKnown = fileOffsets(path, start);
    if (offsetsKnown && !follow) {
      // A file read to its end, whose reads never wait, is read on several
      // threads; what may wait (a pipe, a terminal, a followed file) has
      // its objects put out as they come.
      try {
        Input input(path);
        logread::Compression compressed = logread::Compression::none;
        if (const std::string skipped = openAsLog(input, file, compressed); !skipped.empty()) {
          reportError(skipped);
          status = kExitUsage;
          continue;
        }
        // A compressed file's offsets are those of the log it holds.
        if (compressed != logread::Compression::none) start = 0;
        if (!chunked) returnLargeBlocksWhenFreed();
        if (!chunked) chunked = std::make_unique<ChunkedParse>(stdout, ChunkedParse::workersForThisMachine(), format);
        // The objects of the inputs before it leave first.
        out.flush();
        problems += chunked->read(input, start, filters, named ? path : std::string(), file.host);
      } catch (const Failure &failure) {
        if (failure.status != kExitUsage) throw;
        reportError(failure.message);
        status = kExitUsage;
      }
      continue;
    }
    auto reader = std::make_unique<Reader>(filters, named ? path : std::string(), offsetsKnown, *records);
    reader->setHost(file.host);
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
      logread::Compression compressed = logread::Compression::none;
      if (const std::string skipped = openAsLog(input, file, compressed); !skipped.empty()) {
        reportError(skipped);
        status = kExitUsage;
        continue;
      }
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
