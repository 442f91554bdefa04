// errorlog tool: a summary as one self-contained HTML page to attach to a
// ticket: the tables, and a timeline of the error lines.
#pragma once

#include <string>
#include <string_view>

#include "summary_collector.hpp"
#include "summary_table.hpp"

namespace errorlog::tool::summary {

// The page needs nothing from outside: its style is inline, the timeline
// inline SVG, it has no script, and its policy forbids fetching anything.
// Every text taken from the log is escaped (it is untrusted input), so no
// module or message adds markup. The timeline has a row a host when the
// files came from several hosts, else a row a module; a bucket's stack is
// coloured by code, with a legend, and its counts are its title and a row
// of the buckets' table, readable as text.
std::string summaryHtml(const SummaryCollector &collector, const SummaryScope &scope);

// bytes as HTML text or an attribute's value: escaped as for a terminal
// (so the page is valid UTF-8 and shows control bytes), then &, <, >, "
// and ' as entities.
std::string htmlText(std::string_view bytes);

}  // namespace errorlog::tool::summary
