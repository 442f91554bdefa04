// errorlog tool: the filter options of the commands that read log files.
#include "filter_options.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.hpp"
#include "logread/text/hex.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

bool hasShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '0' ? !logread::text::isDigit(text[i]) : text[i] != shape[i]) return false;
  }
  return true;
}

// The number written by the digits text[at, at + count).
unsigned digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
  return value;
}

// Whether "YYYY-MM-DDThh:mm:ss" names a day of the calendar and a time of
// day: no month 13, no 30 February, no 24:00:00 and no leap second (the log
// writes the time of day the system gives, which has none).
bool isRealTime(std::string_view iso) {
  const unsigned year = digitsAt(iso, 0, 4);
  const unsigned month = digitsAt(iso, 5, 2);
  const unsigned day = digitsAt(iso, 8, 2);
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  return digitsAt(iso, 11, 2) < 24 && digitsAt(iso, 14, 2) < 60 && digitsAt(iso, 17, 2) < 60;
}

// --since and --until: a local time as the ISO text lines are compared with.
std::string timeBound(const std::string &text, bool until) {
  std::string iso;
  if (hasShape(text, "0000-00-00")) {
    iso = text + (until ? "T23:59:59" : "T00:00:00");
  } else if (hasShape(text, "0000-00-00T00:00:00")) {
    iso = text;
  } else if (hasShape(text, "0000-00-00 00:00:00")) {
    iso = text.substr(0, 10) + "T" + text.substr(11);
  }
  const std::string option = until ? "--until" : "--since";
  if (iso.empty()) throw usageError(option + ": not a local time (YYYY-MM-DD[Thh:mm:ss]): " + shown(text));
  if (!isRealTime(iso)) throw usageError(option + ": no such date or time of day: " + shown(text));
  return iso;
}


// A checked "YYYY-MM-DDThh:mm:ss" as the numbers records are compared by.
logread::LocalTime localTime(const std::string &iso) {
  const auto number = [&](std::size_t at, std::size_t count) {
    return static_cast<std::uint16_t>(digitsAt(iso, at, count));
  };
  return {number(0, 4),
          static_cast<std::uint8_t>(number(5, 2)),
          static_cast<std::uint8_t>(number(8, 2)),
          static_cast<std::uint8_t>(number(11, 2)),
          static_cast<std::uint8_t>(number(14, 2)),
          static_cast<std::uint8_t>(number(17, 2))};
}

// Every value given with the option key, each a comma list, in order.
std::vector<std::string> listValues(const Invocation &invocation, int key) {
  std::vector<std::string> values;
  for (const auto &[given, value] : invocation.options) {
    if (given != key) continue;
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = value.find(',', from);
      values.push_back(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  return values;
}

}  // namespace

// "start, info, ... or torn", from the one list of kinds.
std::string kindList() {
  std::string list;
  for (std::size_t i = 0; i < logread::kKindNames.size(); ++i) {
    if (i > 0) list += i + 1 == logread::kKindNames.size() ? " or " : ", ";
    list += logread::kKindNames[i];
  }
  return list;
}

logread::Filters filtersOf(const Invocation &invocation) {
  using logread::Kind;
  logread::Filters filters;
  if (invocation.has(kFilterKind)) {
    filters.kinds = 0;
    for (const std::string &word : listValues(invocation, kFilterKind)) {
      const std::optional<Kind> kind = logread::kindNamed(word);
      if (!kind) throw usageError("unknown kind " + shown(word) + " (" + kindList() + ")");
      filters.kinds |= logread::bitOf(*kind);
    }
  }
  filters.modules = listValues(invocation, kFilterModule);
  for (const std::string &pid : listValues(invocation, kFilterPid)) {
    if (pid.empty() || !hasShape(pid, std::string(pid.size(), '0'))) throw usageError("not a process id: " + shown(pid));
    filters.pids.emplace_back(logread::withoutLeadingZeros(pid));
  }
  for (const std::string &code : listValues(invocation, kFilterCode)) {
    std::string error;
    const auto value = parseNumber(code, 0xFFFFFFFFu, "status code", error);
    if (!value) throw usageError(error);
    filters.codes.push_back(*value);
  }
  if (const auto since = invocation.value(kFilterSince)) filters.since = localTime(timeBound(*since, false));
  if (const auto until = invocation.value(kFilterUntil)) filters.until = localTime(timeBound(*until, true));
  return filters;
}

}  // namespace errorlog::tool
