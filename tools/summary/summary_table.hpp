// errorlog tool: a summary as a table for people, within 80 columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "summary_collector.hpp"

namespace errorlog::tool::summary {

inline constexpr std::size_t kTableColumns = 80;

// What a summary's outputs say of the run besides the records.
struct SummaryScope {
  std::vector<std::string> files;  // as given
  std::string host;                // --host, empty for none
};

// The sections status codes, system errors, and kinds and problems, each
// row on one line and no line past kTableColumns: a long text is cut with
// "..." rather than wrapped. Codes and errnos come most lines first.
std::string summaryTable(const SummaryCollector &collector, const SummaryScope &scope);

}  // namespace errorlog::tool::summary
