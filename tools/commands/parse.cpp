// errorlog tool: parse, log files read back as JSON Lines.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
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
#include "followed_file.hpp"
#include "input.hpp"
#include "json_line.hpp"
#include "line_splitter.hpp"
#include "log_reader.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

// A followed file idle this many polls closes its open dumps.
constexpr int kIdlePollsBeforeClosing = 10;

Failure usage(const std::string &message) { return usageError("parse: " + message + " (see 'errorlog parse --help')"); }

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
      const unsigned bit = kindBitNamed(word);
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
    reader.lines(lines);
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
