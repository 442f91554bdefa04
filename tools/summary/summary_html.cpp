// errorlog tool: a summary as one self-contained HTML page.
#include "summary_html.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "columns.hpp"
#include "local_seconds.hpp"
#include "summary_order.hpp"
#include "timeline.hpp"

namespace errorlog::tool::summary {

namespace {

// Ten colours told apart in print and by most colour-blind readers' eyes
// well enough with the legend beside them; codes past the tenth are grey.
constexpr const char *kPalette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                    "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#7f7f7f"};
// Lighter than the palette's own last grey, #7f7f7f, so the tenth code can still be told from the
// codes that share this colour.
constexpr const char *kRestColour = "#c7c7c7";

// The class names here (n, swatch) have to match those the functions below write. The text goes
// into the style element as it stands, without htmlText.
constexpr const char *kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin:.5em 0 1.5em}"
    "th,td{border:1px solid #ccc;padding:.2em .5em;text-align:left;vertical-align:top}"
    "th{background:#eee}td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "code{font-family:monospace}.swatch{display:inline-block;width:.9em;height:.9em;margin-right:.3em;"
    "vertical-align:middle;border:1px solid #555}"
    "svg text{font-family:sans-serif;font-size:11px;fill:#222}";

std::string number(std::uint64_t value) { return std::to_string(value); }

// A 32-bit code needs at most "0x", eight digits and the terminator, 11 bytes, so the buffer of 16
// cannot cut it. 255 gives "0xff", without leading zeros.
std::string hexOf(std::uint32_t code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", code);
  return hex;
}

// A series key carries a status code or an errno in its low 32 bits, and the kSystemSeries bit
// tells which. kOtherSeries is compared first, so it gets its own label whichever bits it has set.
std::string seriesLabel(std::uint64_t key) {
  if (key == Timeline::kOtherSeries) return "other codes";
  if ((key & SummaryCollector::kSystemSeries) != 0) {
    // The low word is read as signed, so 0xfffffffb is shown as "errno -5".
    return "errno " + std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(key)));
  }
  return hexOf(static_cast<std::uint32_t>(key));
}

// Without a time the second argument is not looked at, and the cell holds a dash instead of a
// meaningless date.
std::string timeText(bool timed, const logread::LocalTime &time) { return timed ? isoText(time) : "-"; }

// One cell such as "a (3), b (1), +2 more", in the order byCount gives. The values come from the
// log and pass through htmlText; the counts are plain digits and need no escaping.
std::string setCell(const BoundedSet &set) {
  std::string cell = "<td>";
  bool first = true;
  for (const BoundedSet::Entry &entry : set.byCount()) {
    if (!first) cell += ", ";
    first = false;
    cell += "<code>" + htmlText(entry.value) + "</code> (" + number(entry.count) + ")";
  }
  // If no entry was listed, first is still true and the remainder starts the cell without a comma.
  if (set.more() > 0) cell += std::string(first ? "" : ", ") + "+" + (set.moreIsAtLeast() ? "at least " : "") + number(set.more()) + " more";
  return cell + "</td>";
}

// Fills two columns, First and Last, so a table that calls this needs both headings side by side.
// One flag covers both times: either both are shown or both are dashes.
std::string occurrenceCells(const Occurrences &occurrences) {
  return "<td>" + timeText(occurrences.timed, occurrences.first) + "</td><td>" +
         timeText(occurrences.timed, occurrences.last) + "</td>";
}

// Appends to page, as the other section functions do. An empty collector still gets the heading,
// followed by a sentence in place of the table.
void codesTable(std::string &page, const SummaryCollector &collector) {
  const std::vector<CodeRow> rows = codesInOrder(collector);
  page += "<h2>Status codes</h2>\n";
  if (rows.empty()) {
    page += "<p>No err lines.</p>\n";
    return;
  }
  page += "<table class=\"codes\"><thead><tr><th>Lines</th><th>Code</th><th>First</th><th>Last</th>"
          "<th>Description</th><th>Fields</th><th>Hosts</th><th>Modules</th><th>Pids</th></tr></thead><tbody>\n";
  for (const CodeRow &row : rows) {
    const Occurrences &occurrences = *row.occurrences;
    // The cells must keep the order of the nine headings above: occurrenceCells supplies two of
    // them and each setCell one.
    page += "<tr><td class=\"n\">" + number(occurrences.count) + "</td><td class=\"code\"><code>" + hexOf(row.code) +
            "</code></td>" + occurrenceCells(occurrences) + "<td>" + htmlText(descriptionOf(row.code)) + "</td><td>" +
            htmlText(senseFieldsOf(row.code)) + "</td>" + setCell(occurrences.hosts) + setCell(occurrences.modules) +
            setCell(occurrences.pids) + "</tr>\n";
  }
  page += "</tbody></table>\n";
}

// Laid out like codesTable, but with the system texts as a counted set, since one errno may have
// come with several texts.
void systemErrorsTable(std::string &page, const SummaryCollector &collector) {
  const std::vector<SystemErrorRow> rows = systemErrorsInOrder(collector);
  page += "<h2>System errors</h2>\n";
  if (rows.empty()) {
    page += "<p>No syserr lines.</p>\n";
    return;
  }
  page += "<table class=\"system-errors\"><thead><tr><th>Lines</th><th>Errno</th><th>First</th><th>Last</th>"
          "<th>System text</th><th>Hosts</th><th>Modules</th><th>Pids</th></tr></thead><tbody>\n";
  for (const SystemErrorRow &row : rows) {
    const SystemErrorOccurrences &occurrences = *row.occurrences;
    // The errno is kept as text, not as a number, so it is escaped like any other string.
    page += "<tr><td class=\"n\">" + number(occurrences.count) + "</td><td class=\"errno\"><code>" +
            htmlText(*row.errorNumber) + "</code></td>" + occurrenceCells(occurrences) +
            setCell(occurrences.systemTexts) + setCell(occurrences.hosts) + setCell(occurrences.modules) +
            setCell(occurrences.pids) + "</tr>\n";
  }
  page += "</tbody></table>\n";
}

// Both tables are written even when all their counts are zero, so a reader can see that a problem
// was counted and did not occur.
void kindsTable(std::string &page, const SummaryCollector &collector) {
  const Problems &problems = collector.problems();
  page += "<h2>Kinds and problems</h2>\n<table class=\"kinds\"><thead><tr><th>Kind of record</th><th>Lines</th></tr>"
          "</thead><tbody>\n";
  // The names and the counts are parallel: index i must mean the same kind in kKindNames and in
  // collector.kinds().
  for (std::size_t i = 0; i < logread::kKindNames.size(); ++i) {
    page += "<tr><td>" + std::string(logread::kKindNames[i]) + "</td><td class=\"n\">" + number(collector.kinds()[i]) +
            "</td></tr>\n";
  }
  page += "</tbody></table>\n<table class=\"problems\"><thead><tr><th>Problem</th><th>Count</th></tr></thead><tbody>\n";
  const std::pair<const char *, std::uint64_t> items[] = {
      {"unparsed lines", problems.unparsed},
      {"unparsed lines cut (too long)", problems.cut},
      {"torn lines", problems.torn},
      {"dump lines without a header", problems.dumpNoHeader},
      {"dump lines of several headers", problems.dumpAmbiguous},
      {"data records truncated", problems.truncated},
      {"data records with ambiguous bytes", problems.ambiguous},
      {"data records over 1 MiB", problems.bytesCut},
      {"lines of codes past the 4096 kept", collector.notKept()},
  };
  for (const auto &[label, value] : items) {
    page += std::string("<tr><td>") + label + "</td><td class=\"n\">" + number(value) + "</td></tr>\n";
  }
  page += "</tbody></table>\n";
}

// The timeline's series, most lines first, each with its colour.
std::map<std::uint64_t, std::string> coloursOf(const Timeline &timeline) {
  // Totals run over all rows and buckets, so a code has one colour in the whole chart, not one for
  // each host or module.
  std::map<std::uint64_t, std::uint64_t> totals;
  for (const Timeline::Row *row : timeline.rows()) {
    for (const Timeline::Series &series : row->series) {
      for (const std::uint64_t count : series.counts) totals[series.key] += count;
    }
  }
  // A map cannot be sorted by its values, so the pairs are copied to a vector. Equal totals fall
  // back to the smaller key, which keeps the colours the same from run to run.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ordered(totals.begin(), totals.end());
  std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::map<std::uint64_t, std::string> colours;
  std::size_t next = 0;
  for (const auto &[key, total] : ordered) {
    // The index advances only when a palette colour is handed out, so the series of other codes
    // uses none up. With totals A 50, other 40 and B 10, A gets the first colour, other gets grey
    // and B the second.
    colours[key] = key != Timeline::kOtherSeries && next < std::size(kPalette) ? kPalette[next++] : kRestColour;
  }
  return colours;
}

// Draws the chart and gathers the text table in the same loop, so the two agree bucket by bucket.
// The table is held in a string of its own until the SVG and the legend are finished.
void timelineSection(std::string &page, const SummaryCollector &collector) {
  // Hosts the set left out count too: one listed host with more() above zero still means several
  // hosts.
  const bool byHost = collector.hosts().byCount().size() > 1 || collector.hosts().more() > 0;
  const Timeline &timeline = byHost ? collector.byHost() : collector.byModule();
  page += "<h2>Timeline of error lines</h2>\n";
  // This has to come before firstUsed() and lastUsed() are asked for, as an empty timeline has no
  // used bucket to measure a range from.
  if (timeline.empty()) {
    page += "<p>No err or syserr lines with a time.</p>\n";
    return;
  }
  const std::vector<const Timeline::Row *> rows = timeline.rows();
  // Unused buckets at either end are not drawn. With the first used bucket 3 and the last 7, five
  // buckets are shown, and both ends are included in the loops below.
  const std::size_t first = timeline.firstUsed();
  const std::size_t last = timeline.lastUsed();
  const std::size_t buckets = last - first + 1;
  const std::map<std::uint64_t, std::string> colours = coloursOf(timeline);
  // The index counts from the timeline's own start, not from the first bucket drawn. With a width
  // of 60 s, bucket 3 starts 180 s after start().
  const auto bucketStart = [&](std::size_t i) {
    return timeline.start() + static_cast<std::int64_t>(i) * timeline.width();
  };
  // An empty name marks the row that gathers the rest. The result is already HTML, so callers must
  // not escape it again.
  const auto rowName = [&](const Timeline::Row *row) {
    return row->name.empty() ? std::string(byHost ? "(other hosts)" : "(other modules)") : htmlText(row->name);
  };

  // The scale is common to all rows, so bars can be compared between them. Starting at 1 keeps the
  // later division from ever being by zero.
  std::uint64_t highest = 1;
  for (const Timeline::Row *row : rows) {
    for (std::size_t i = first; i <= last; ++i) {
      std::uint64_t total = 0;
      for (const Timeline::Series &series : row->series) total += series.counts[i];
      highest = std::max(highest, total);
    }
  }
  constexpr int kLabel = 150, kRowHeight = 26, kBar = 22, kAxis = 34;
  // About 720 pixels are shared among the buckets within limits: 10 buckets would get 72 and are
  // held to 40, 60 get 12, and 200 would get 3 and are raised to 6. Past 120 buckets the chart
  // therefore grows wider than 720.
  const int cell = std::clamp(720 / static_cast<int>(buckets), 6, 40);
  // Label column, cells and a right margin of 10: 60 buckets give 150 + 720 + 10 = 880. The rows'
  // base lines stop at width - 10, where the cells end at the latest.
  const int width = kLabel + cell * static_cast<int>(buckets) + 10;
  const int height = kRowHeight * static_cast<int>(rows.size()) + kAxis;
  page += "<p>One row a " + std::string(byHost ? "host" : "module") + ", " + number(buckets) + " buckets of " +
          number(static_cast<std::uint64_t>(timeline.width())) + " s from " + isoText(timeOf(bucketStart(first))) +
          "; a bar's height is its lines against the fullest bucket's " + number(highest) + ".</p>\n";
  // Only fixed templates with numbers and a colour from this file are formatted here. Names, which
  // can be of any length, are appended to the string separately so they cannot be cut by the
  // buffer.
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                "<svg class=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                "viewBox=\"0 0 %d %d\" role=\"img\">\n",
                width, height, width, height);
  page += buffer;
  std::string table;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Timeline::Row *row = rows[r];
    const int top = static_cast<int>(r) * kRowHeight;
    std::snprintf(buffer, sizeof buffer, "<text x=\"4\" y=\"%d\">", top + kRowHeight / 2 + 4);
    page += buffer + fitted(rowName(row), 60) + "</text>\n";
    std::snprintf(buffer, sizeof buffer,
                  "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#ddd\"/>\n", kLabel, top + kRowHeight - 1,
                  width - 10, top + kRowHeight - 1);
    page += buffer;
    for (std::size_t i = first; i <= last; ++i) {
      std::uint64_t total = 0;
      for (const Timeline::Series &series : row->series) total += series.counts[i];
      // An empty bucket gets neither a mark nor a table row. Its gap stays visible because x is
      // computed from the bucket's index, and the divisions by total below never see zero.
      if (total == 0) continue;
      const std::string from = isoText(timeOf(bucketStart(i)));
      // The end shown is the bucket's last second, one before the next start, so neighbouring
      // ranges do not overlap: 12:00:00 to 12:00:59, then 12:01:00.
      const std::string to = isoText(timeOf(bucketStart(i + 1) - 1));
      std::string breakdown;
      for (const Timeline::Series &series : row->series) {
        if (series.counts[i] == 0) continue;
        if (!breakdown.empty()) breakdown += ", ";
        // Labels consist of fixed words, digits and hex, so the breakdown goes into the title and
        // the table without escaping.
        breakdown += seriesLabel(series.key) + " \u00d7" + number(series.counts[i]);
      }
      // The fullest bucket gets 22 pixels and the others their share, but at least 2: with highest
      // at 1000, a bucket of 10 lines would be 0.22 high and impossible to see or point at.
      const double barHeight = std::max(2.0, static_cast<double>(kBar) * static_cast<double>(total) / static_cast<double>(highest));
      const int x = kLabel + cell * static_cast<int>(i - first);
      page += "<g class=\"mark\" data-lines=\"" + number(total) + "\"><title>" + rowName(row) + ", " + from + " to " +
              to + ": " + number(total) + " lines: " + breakdown + "</title>";
      // SVG's y grows downwards, so the stack starts near the row's bottom and each part first
      // moves y up by its own height. In row 0 a full bar starts at 24 and reaches up to 2.
      double y = top + kRowHeight - 2;
      for (const Timeline::Series &series : row->series) {
        if (series.counts[i] == 0) continue;
        // The parts divide the bar's height, not the row's, so they add up to it even when the
        // minimum applied. Counts 3 and 1 in a 22-pixel bar give 16.5 and 5.5.
        const double part = barHeight * static_cast<double>(series.counts[i]) / static_cast<double>(total);
        y -= part;
        // One pixel is left free on each side of the cell, so bars of neighbouring buckets do not
        // touch: a cell of 12 holds a bar of 10.
        std::snprintf(buffer, sizeof buffer, "<rect x=\"%d\" y=\"%.2f\" width=\"%d\" height=\"%.2f\" fill=\"%s\"/>",
                      x + 1, y, std::max(1, cell - 2), part, colours.at(series.key).c_str());
        page += buffer;
      }
      page += "</g>\n";
      table += "<tr class=\"bucket\"><td>" + rowName(row) + "</td><td>" + from + "</td><td>" + to +
               "</td><td class=\"n\">" + number(total) + "</td><td>" + breakdown + "</td></tr>\n";
    }
  }
  // The axis: the first bucket's start, and about every tenth after it.
  const std::size_t step = std::max<std::size_t>(1, buckets / 4);
  for (std::size_t i = 0; i < buckets; i += step) {
    // Every second label sits 14 pixels lower, because a full time is wider than most steps and
    // would run into its neighbour. With 60 buckets the step is 15, and the labels stand at
    // buckets 0, 15, 30 and 45.
    std::snprintf(buffer, sizeof buffer, "<text x=\"%d\" y=\"%d\">", kLabel + cell * static_cast<int>(i),
                  height - kAxis + 14 + static_cast<int>((i / step) % 2) * 14);
    page += buffer + isoText(timeOf(bucketStart(first + i))) + "</text>\n";
  }
  page += "</svg>\n<p class=\"legend\">";
  // The map gives the legend in key order, not in the order of totals that chose the colours.
  for (const auto &[key, colour] : colours) {
    page += "<span class=\"legend-entry\"><span class=\"swatch\" style=\"background:" + colour + "\"></span>" +
            seriesLabel(key) + "</span> &#160; ";
  }
  page += "</p>\n<table class=\"buckets\"><thead><tr><th>" + std::string(byHost ? "Host" : "Module") +
          "</th><th>From</th><th>To</th><th>Lines</th><th>By code</th></tr></thead><tbody>\n" + table +
          "</tbody></table>\n";
}

}  // namespace

// safeText runs first, so the entities are made from its output and are not themselves altered.
// Each character is replaced once in a single pass, so the & of an inserted entity is not escaped
// again: a<b&c becomes a&lt;b&amp;c.
std::string htmlText(std::string_view bytes) {
  std::string out;
  for (const char c : safeText(bytes)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

// Builds the page strictly from top to bottom by appending, so the order of the calls is the order
// on the page, and each section must close the tags it opens.
std::string summaryHtml(const SummaryCollector &collector, const SummaryScope &scope) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>errorlog summary";
  // An empty host means the summary is not limited to one, and both the title and the opening
  // paragraph then leave it out.
  if (!scope.host.empty()) page += " of " + htmlText(scope.host);
  page += "</title>\n<style>";
  page += kStyle;
  page += "</style></head><body>\n<h1>errorlog summary</h1>\n<p>";
  // The kinds' counts add up to the number of records; no separate total is read from the
  // collector.
  std::uint64_t records = 0;
  for (const std::uint64_t kind : collector.kinds()) records += kind;
  page += number(records) + " records";
  if (!scope.host.empty()) page += " of host <code>" + htmlText(scope.host) + "</code>";
  // first() and last() are read only when some record had a time.
  if (collector.timed()) page += ", " + isoText(collector.first()) + " to " + isoText(collector.last()) + " (local time as written)";
  page += ", from:</p>\n<ul class=\"files\">";
  for (const std::string &file : scope.files) page += "<li><code>" + htmlText(file) + "</code></li>";
  page += "</ul>\n";
  codesTable(page, collector);
  systemErrorsTable(page, collector);
  kindsTable(page, collector);
  timelineSection(page, collector);
  page += "</body></html>\n";
  return page;
}

}  // namespace errorlog::tool::summary
