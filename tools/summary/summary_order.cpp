// errorlog tool: the order of a summary's rows, and what the library says
// of a code.
#include "summary_order.hpp"

#include <algorithm>
#include <cstdlib>

#include "errorlog.h"

namespace errorlog::tool::summary {

namespace {

// "-5" before "2" before "10": errnos compare as the numbers they write.
bool errnoBefore(const std::string &a, const std::string &b) {
  // An empty string has no sign and is treated as not negative; the check also keeps front() from
  // being called on it.
  const bool negativeA = !a.empty() && a.front() == '-';
  const bool negativeB = !b.empty() && b.front() == '-';
  if (negativeA != negativeB) return negativeA;
  // With the same sign and no leading zeros, more digits mean a larger magnitude, and equal
  // lengths compare as text. Nothing is converted, so no length can overflow. Negatives reverse
  // it: "-10" comes before "-5".
  const bool longer = a.size() != b.size() ? a.size() > b.size() : a > b;
  const bool shorter = a.size() != b.size() ? a.size() < b.size() : a < b;
  return negativeA ? longer : shorter;
}

}  // namespace

std::vector<CodeRow> codesInOrder(const SummaryCollector &collector) {
  std::vector<CodeRow> rows;
  rows.reserve(collector.codes().size());
  // Rows point into the collector's map and copy nothing, so they are valid only while the
  // collector lives and its entries stay.
  for (const auto &[code, occurrences] : collector.codes()) rows.push_back({code, &occurrences});
  std::sort(rows.begin(), rows.end(), [](const CodeRow &a, const CodeRow &b) {
    return a.occurrences->count != b.occurrences->count ? a.occurrences->count > b.occurrences->count
                                                        : a.code < b.code;
  });
  return rows;
}

std::vector<SystemErrorRow> systemErrorsInOrder(const SummaryCollector &collector) {
  std::vector<SystemErrorRow> rows;
  // The errno text is also borrowed: it is the address of the map's own key, not of a temporary.
  for (const auto &[number, occurrences] : collector.systemErrors()) rows.push_back({&number, &occurrences});
  std::sort(rows.begin(), rows.end(), [](const SystemErrorRow &a, const SystemErrorRow &b) {
    return a.occurrences->count != b.occurrences->count ? a.occurrences->count > b.occurrences->count
                                                        : errnoBefore(*a.errorNumber, *b.errorNumber);
  });
  return rows;
}

std::string descriptionOf(std::uint32_t code) { return getErrorDescription(code); }

std::string senseFieldsOf(std::uint32_t code) {
  char fields[ERRORLOG_KELM_DESCRIPTION_LENGTH];
  // The buffer is read only after the call reported success; otherwise the result is empty, which
  // callers take as no fields.
  if (isKELMErrorCode(code) == 0 || getKELMErrorDescription(code, fields, sizeof fields) != ERRORLOG_OK) return {};
  return fields;
}

}  // namespace errorlog::tool::summary
