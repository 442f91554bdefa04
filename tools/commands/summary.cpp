// errorlog tool: summary, what a set of log files says of its errors: each
// status code and system error with its counts, times and sources, as a
// table, one JSON document or a page to attach to a ticket.
#include <array>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "bundle.hpp"
#include "chunked_parse.hpp"
#include "commands.hpp"
#include "filter_options.hpp"
#include "input.hpp"
#include "log_sniff.hpp"
#include "logread/input_error.hpp"
#include "logread/line_splitter.hpp"
#include "logread/reader.hpp"
#include "report.hpp"
#include "summary/files_in_order.hpp"
#include "summary/summary_collector.hpp"
#include "summary/summary_html.hpp"
#include "summary/summary_json.hpp"
#include "summary/summary_table.hpp"
#include "system.hpp"

namespace errorlog::tool {

namespace {

enum : int {
  kJson = kFirstLongOption,
  kHtml,
  kHost,
};

constexpr std::array<Option, 3> kOwnOptions = {{
    {"json", kJson, nullptr, "one JSON document instead of the table"},
    {"html", kHtml, "FILE",
     "also write a page to FILE: the tables and a timeline of the\n"
     "error lines, self-contained, to attach to a ticket"},
    {"host", kHost, "NAME", "the host the FILEs come from, shown with each code"},
}};
constexpr auto kOptions = joinOptions(kOwnOptions, kFilterOptions);

using logread::LineSplitter;
using logread::Reader;
using logread::SourceLine;

// One input read to its end into the collector; returns why it was left
// out, empty when it was read.
std::string readInput(const BundleFile &file, const logread::Filters &filters, summary::SummaryCollector &collector) {
  const std::string &path = file.path;
  std::uint64_t start = 0;
  const bool offsetsKnown = fileOffsets(path, start);
  Input input(path);
  logread::Compression compressed = logread::Compression::none;
  if (std::string skipped = openAsLog(input, file, compressed); !skipped.empty()) return skipped;
  if (compressed != logread::Compression::none) start = 0;
  Reader reader(filters, std::string(), offsetsKnown, collector);
  LineSplitter lines;
  lines.reset(start);
  SourceLine line;
  try {
    for (;;) {
      std::size_t size = 0;
      char *room = lines.room(size);
      const std::size_t n = input.read(room, size);
      if (n == 0) break;
      lines.added(n);
      reader.lines(lines);
    }
  } catch (...) {
    // What was read before the failure is counted.
    reader.closeDumps();
    throw;
  }
  if (lines.rest(line)) reader.line(line);
  reader.closeDumps();
  return {};
}

void writeOut(const std::string &text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw Failure{kExitFailure, "cannot write to standard output"};
  }
}

void writePage(const std::string &path, const std::string &page) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw Failure{kExitFailure, "cannot write " + shown(path)};
  const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
  if (std::fclose(file) != 0 || !written) throw Failure{kExitFailure, "cannot write " + shown(path)};
}

}  // namespace

constinit const CommandInfo kSummaryInfo = {
    .options = kOptions,
    .operands = "[FILE...]",
    .summary = "summarise the errors of log files",
    .about = "Reads log files as parse does (standard input when no FILE or '-' is\n"
             "given; rotated files compressed by gzip, xz or zstd as they are) and\n"
             "prints, for each status code of its err lines, the lines, the first and\n"
             "last time, the hosts, modules and processes, the description and, for a\n"
             "sense-derived code, its fields; the same for each errno of its syserr\n"
             "lines; and the lines of every kind and the problems (unparsed and torn\n"
             "lines, dumps without a header, data whose bytes are not all known).\n",
    .notes = "Codes and errnos come most lines first. Each list of hosts, modules and\n"
             "processes keeps 16 values and counts the others. The filters are parse's:\n"
             "only the lines they pass are counted.\n"
             "Exit status: 0; 1 when output or FILE of --html could not be written; 2\n"
             "when a FILE cannot be read (the others are read and summarised).\n",
    .examples = "  $ errorlog summary app.log app.log.1.gz\n"
                "      the codes of a log and its last rotation, most frequent first\n"
                "  $ errorlog summary --since 2026-12-22 --html report.html --host db1 app.log\n"
                "      the table, and a page with a timeline for a ticket\n"
                "  $ errorlog summary --json app.log | jq -r '.codes[] | [.hex, .count] | @tsv'\n"
                "      each code and its number of lines, for a script\n",
};

int runSummary(const Invocation &invocation) {
  const logread::Filters filters = filtersOf(invocation);
  summary::SummaryScope scope;
  std::vector<std::string> operands = invocation.operands;
  if (operands.empty()) operands.emplace_back("-");
  if (const auto host = invocation.value(kHost)) scope.host = *host;
  // Directories give their files, each of the host its folder names
  // unless --host says otherwise, and a log's rotations oldest first.
  std::vector<BundleFile> files;
  std::vector<std::string> withoutLogs;
  for (const BundleLog &log : bundleOf(operands, withoutLogs)) {
    files.insert(files.end(), log.files.begin(), log.files.end());
  }

  // Each file is read into a collector of its own, several at once, and
  // the collectors are added up in the order of the files, so that the
  // summary and the messages are the same as one file after another gives.
  summary::SummaryCollector collector;
  int status = kExitOk;
  for (const std::string &folder : withoutLogs) {
    reportError("no log files in " + shown(folder));
    status = kExitUsage;
  }
  const auto read = [&](std::size_t i, summary::FileSummary &summary) {
    const BundleFile &file = files[i];
    summary.collector.setHost(scope.host.empty() ? file.host : scope.host);
    try {
      summary.error = readInput(file, filters, summary.collector);
      summary.leftOut = !summary.error.empty();
    } catch (const logread::InputError &error) {
      summary.error = "cannot read " + shown(error.path) + ": " + error.reason;
    } catch (const Failure &failure) {
      if (failure.status != kExitUsage) throw;
      summary.error = failure.message;
    }
  };
  // The summary names the files it read, whole or in part: not those left
  // out as no logs.
  const auto take = [&](std::size_t i, summary::FileSummary &summary) {
    if (!summary.leftOut) scope.files.push_back(files[i].path);
    collector.merge(summary.collector);
    if (!summary.error.empty()) {
      reportError(summary.error);
      status = kExitUsage;
    }
  };
  summary::readInOrder(files.size(), ChunkedParse::workersForThisMachine() + 1, read, take);
  if (const auto page = invocation.value(kHtml)) writePage(*page, summary::summaryHtml(collector, scope));
  writeOut(invocation.has(kJson) ? summary::summaryJson(collector, scope) : summary::summaryTable(collector, scope));
  return status;
}

}  // namespace errorlog::tool
