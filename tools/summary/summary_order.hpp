// errorlog tool: the order every output of a summary lists codes and system
// errors in: most lines first, for the code that fills a log is the one a
// reader looks at first; then by code, or by errno, so that the order is
// the same from run to run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "summary_collector.hpp"

namespace errorlog::tool::summary {

struct CodeRow {
  std::uint32_t code;
  const Occurrences *occurrences;
};
struct SystemErrorRow {
  const std::string *errorNumber;  // as the collector keys it
  const SystemErrorOccurrences *occurrences;
};

std::vector<CodeRow> codesInOrder(const SummaryCollector &collector);
std::vector<SystemErrorRow> systemErrorsInOrder(const SummaryCollector &collector);

// The description of a code from the library's table (getErrorDescription),
// and for a sense-derived code its fields text, empty for any other.
std::string descriptionOf(std::uint32_t code);
std::string senseFieldsOf(std::uint32_t code);

}  // namespace errorlog::tool::summary
