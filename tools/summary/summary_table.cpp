// errorlog tool: a summary as a table for people.
#include "summary_table.hpp"

#include <algorithm>
#include <string_view>

#include "columns.hpp"
#include "local_seconds.hpp"
#include "summary_order.hpp"

namespace errorlog::tool::summary {

namespace {

using logread::LocalTime;

// Its size also enters the indent of the lines below a row, so those follow if the gap is changed.
constexpr std::string_view kGap = "  ";

// Times as a column: "MM-DD hh:mm:ss" when every time is of one year (said
// in the heading), the whole ISO time otherwise.
struct TimeColumn {
  bool withYear = true;

  // The short form takes the month and day from positions 5 to 9, skips the separator at 10 and
  // keeps the rest from 11, the time of day.
  std::string text(bool timed, const LocalTime &time) const {
    if (!timed) return "-";
    const std::string iso = isoText(time);
    if (withYear) return iso;
    return iso.substr(5, 5) + " " + iso.substr(11);
  }
  // Must match what text() returns: 10 for the date, 1 and 8 for the time make 19, and without the
  // year 5 + 1 + 8 make 14.
  std::size_t width() const { return withYear ? 19 : 14; }
};

std::string count(std::uint64_t value) { return std::to_string(value); }

// "1 file", "2 files".
std::string counted(std::uint64_t value, std::string_view one, std::string_view many) {
  // Only exactly one takes the singular, so zero reads "0 files".
  return count(value) + " " + std::string(value == 1 ? one : many);
}

// "NAME: a (3), b (1), +2 more", cut to the table's width.
// The lines under a row start below its code, indent columns in.
std::string detail(std::string_view name, const BoundedSet &set, std::size_t indent) {
  // Values pass through safeText, so control bytes from the log do not reach the terminal. The
  // finished line is cut as a whole, and a long set may lose its last entries.
  std::string line(indent, ' ');
  line += name;
  line += ": ";
  bool first = true;
  for (const BoundedSet::Entry &entry : set.byCount()) {
    if (!first) line += ", ";
    first = false;
    line += safeText(entry.value) + " (" + count(entry.count) + ")";
  }
  if (set.more() > 0) line += ", +" + std::string(set.moreIsAtLeast() ? "at least " : "") + count(set.more()) + " more";
  return fitted(line, kTableColumns) + "\n";
}

// Widths shared by head and row. They start at the headings' own lengths and are widened to the
// longest cell before anything is written.
struct Columns {
  std::size_t lines = 5;  // "LINES"
  std::size_t key = 0;
};

// Has to pad the same columns in the same order as row, or the headings would no longer stand
// above their values.
std::string head(const Columns &columns, const TimeColumn &times, std::string_view key, std::string_view text) {
  std::string line = padded("LINES", columns.lines, true);
  line += kGap;
  line += padded(key, columns.key, false);
  line += kGap;
  line += padded("FIRST", times.width(), false);
  line += kGap;
  line += padded("LAST", times.width(), false);
  line += kGap;
  line += text;
  return fitted(line, kTableColumns) + "\n";
}

// The count is aligned right and the rest left. The text comes last and unpadded, so whatever
// exceeds the table's width is cut from it first.
std::string row(const Columns &columns, const TimeColumn &times, const Occurrences &occurrences,
                std::string_view key, std::string_view text) {
  std::string line = padded(count(occurrences.count), columns.lines, true);
  line += kGap;
  line += padded(key, columns.key, false);
  line += kGap;
  line += padded(times.text(occurrences.timed, occurrences.first), times.width(), false);
  line += kGap;
  line += padded(times.text(occurrences.timed, occurrences.last), times.width(), false);
  line += kGap;
  line += text;
  return fitted(line, kTableColumns) + "\n";
}

// The hosts line is left out when no host is known; modules and pids are always written, even if
// their sets are empty.
std::string sources(const Occurrences &occurrences, std::size_t indent) {
  std::string lines;
  if (!occurrences.hosts.empty()) lines += detail("hosts", occurrences.hosts, indent);
  lines += detail("modules", occurrences.modules, indent);
  lines += detail("pids", occurrences.pids, indent);
  return lines;
}

// Goes over the rows twice: the first pass adds up the lines and finds the column widths, the
// second writes. The widths must be final before head is called.
void codesSection(std::string &out, const SummaryCollector &collector, const TimeColumn &times) {
  const std::vector<CodeRow> rows = codesInOrder(collector);
  std::uint64_t lines = 0;
  // The lengths of "LINES" and "CODE", so a column is never narrower than its heading.
  Columns columns{5, 4};
  for (const CodeRow &entry : rows) {
    lines += entry.occurrences->count;
    columns.lines = std::max(columns.lines, count(entry.occurrences->count).size());
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", entry.code);
    columns.key = std::max(columns.key, std::string_view(hex).size());
  }
  out += "Status codes: " + count(rows.size()) + " in " + counted(lines, "err line", "err lines") + ", most lines first\n";
  // The counting line above is written even for zero codes; the headings are not.
  if (rows.empty()) return;
  out += head(columns, times, "CODE", "DESCRIPTION");
  for (const CodeRow &entry : rows) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", entry.code);
    out += row(columns, times, *entry.occurrences, hex, descriptionOf(entry.code));
    const std::string fields = senseFieldsOf(entry.code);
    // Places the following lines under the code: with a LINES column of 5 and a gap of 2 they
    // start 7 columns in.
    const std::size_t indent = columns.lines + kGap.size();
    if (!fields.empty()) out += fitted(std::string(indent, ' ') + "fields: " + fields, kTableColumns) + "\n";
    out += sources(*entry.occurrences, indent);
  }
}

void systemErrorsSection(std::string &out, const SummaryCollector &collector, const TimeColumn &times) {
  const std::vector<SystemErrorRow> rows = systemErrorsInOrder(collector);
  std::uint64_t lines = 0;
  Columns columns{5, 5};  // "ERRNO"
  for (const SystemErrorRow &entry : rows) {
    lines += entry.occurrences->count;
    columns.lines = std::max(columns.lines, count(entry.occurrences->count).size());
    // The errno is text from the collector and could be long, so its column stops at 12. A key of
    // 20 characters widens it to 12 and is then cut by fitted below.
    columns.key = std::max(columns.key, std::min<std::size_t>(entry.errorNumber->size(), 12));
  }
  out += "System errors: " + counted(rows.size(), "errno", "errnos") + " in " + counted(lines, "syserr line", "syserr lines") +
         ", most lines first\n";
  if (rows.empty()) return;
  out += head(columns, times, "ERRNO", "SYSTEM TEXT");
  for (const SystemErrorRow &entry : rows) {
    const std::vector<BoundedSet::Entry> texts = entry.occurrences->systemTexts.byCount();
    // The text most lines gave; the others, if any, are listed below.
    const std::string text = texts.empty() ? "-" : safeText(texts.front().value);
    out += row(columns, times, *entry.occurrences, fitted(*entry.errorNumber, columns.key), text);
    // A single text already stands in the row itself, so the list appears only when there are
    // others, listed or left out.
    if (texts.size() > 1 || entry.occurrences->systemTexts.more() > 0) {
      out += detail("texts", entry.occurrences->systemTexts, columns.lines + kGap.size());
    }
    out += sources(*entry.occurrences, columns.lines + kGap.size());
  }
}

// Builds both lists before printing, because they share lines and the number column has to fit the
// largest value of either.
void kindsSection(std::string &out, const SummaryCollector &collector) {
  const Problems &problems = collector.problems();
  struct Item {
    std::string_view label;
    std::uint64_t value;
  };
  std::vector<Item> kinds;
  // Index i must mean the same kind in both arrays, since the name and the count are joined by
  // position alone.
  for (std::size_t i = 0; i < logread::kKindNames.size(); ++i) kinds.push_back({logread::kKindNames[i], collector.kinds()[i]});
  const Item problemItems[] = {
      {"unparsed lines", problems.unparsed},
      {"  of them cut (too long)", problems.cut},
      {"torn lines", problems.torn},
      {"dump lines without a header", problems.dumpNoHeader},
      {"dump lines of several headers", problems.dumpAmbiguous},
      {"data records truncated", problems.truncated},
      {"data records ambiguous", problems.ambiguous},
      {"data records over 1 MiB", problems.bytesCut},
      {"lines past the 4096th code", collector.notKept()},
  };
  // Two lists side by side: the kinds on the left, the problems on the right.
  std::size_t width = 1;
  // One width serves both lists, at least one digit: with a largest value of 1234 every count is
  // padded to 4.
  for (const Item &item : kinds) width = std::max(width, count(item.value).size());
  for (const Item &item : problemItems) width = std::max(width, count(item.value).size());
  out += "Kinds and problems\n";
  // Runs to the longer list; the shorter one simply has no entry on the remaining lines.
  const std::size_t rows = std::max(kinds.size(), std::size(problemItems));
  for (std::size_t i = 0; i < rows; ++i) {
    std::string line;
    if (i < kinds.size()) line += padded(kinds[i].label, 9, false) + " " + padded(count(kinds[i].value), width, true);
    else line += std::string(10 + width, ' ');
    // When the kinds have run out, the left half was filled with 10 + width blanks, 9 for the
    // label and 1 for the space, so the problems stay in their column.
    if (i < std::size(problemItems)) {
      line += "    ";
      line += padded(problemItems[i].label, 32, false) + " " + padded(count(problemItems[i].value), width, true);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Blanks left at the end, as when a label is padded and nothing follows, have been removed by
    // now.
    out += fitted(line, kTableColumns) + "\n";
  }
}

}  // namespace

// Settles the form of the times first, because every section's columns depend on it, then writes
// the heading and the three sections with an empty line between them.
std::string summaryTable(const SummaryCollector &collector, const SummaryScope &scope) {
  TimeColumn times;
  // The years are compared only if some record had a time. When the first and last share a year it
  // can be dropped from the columns; a log running over New Year keeps it.
  times.withYear = !collector.timed() || collector.first().year != collector.last().year;
  std::string out;
  std::uint64_t lines = 0;
  for (const std::uint64_t kind : collector.kinds()) lines += kind;
  std::string heading = counted(lines, "record", "records") + " in " + counted(scope.files.size(), "file", "files");
  if (!scope.host.empty()) heading += " of host " + safeText(scope.host);
  if (collector.timed()) heading += ", " + isoText(collector.first()) + " to " + isoText(collector.last());
  out += fitted(heading, kTableColumns) + "\n";
  // States once the year that the columns leave out, so the short times remain unambiguous.
  if (!times.withYear) out += "Times are of " + std::to_string(collector.first().year) + ", local as written.\n";
  out += "\n";
  codesSection(out, collector, times);
  out += "\n";
  systemErrorsSection(out, collector, times);
  out += "\n";
  kindsSection(out, collector);
  return out;
}

}  // namespace errorlog::tool::summary
