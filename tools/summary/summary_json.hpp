// errorlog tool: a summary as one JSON document, for scripts.
#pragma once

#include <string>

#include "summary_collector.hpp"
#include "summary_table.hpp"

namespace errorlog::tool::summary {

// One object on one line: files, host, records, first, last, kinds,
// problems, codes and systemErrors. A code's members are named as parse
// and describe --json name them (code, hex, description, and status,
// senseKey, asc, ascq and fields for a sense-derived code), an errno's as
// parse's syserr objects (errno, systemText); then count, first and last
// (times as parse writes them), and hosts, modules and pids, each most
// lines first, with moreHosts, moreModules or morePids when values were
// left out (and moreHostsAtLeast, ... when that count is a lower bound).
std::string summaryJson(const SummaryCollector &collector, const SummaryScope &scope);

}  // namespace errorlog::tool::summary
