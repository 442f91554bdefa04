// errorlog tool: local times as seconds and back.
#include "local_seconds.hpp"

#include <cstdio>

namespace errorlog::tool::summary {

namespace {

constexpr std::int64_t kDay = 86400;

// Days since 0000-03-01 of a civil date: the year is counted from March, so
// that the leap day is the last day of its year.
std::int64_t daysOf(std::int64_t year, unsigned month, unsigned day) {
  if (month <= 2) --year;
  const std::int64_t era = year / 400;  // the years are never negative here
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra;
}

}  // namespace

std::int64_t secondsOf(const logread::LocalTime &time) {
  // Month and day 0 (a time of zeros) read as the first of the year.
  const unsigned month = time.month == 0 ? 1 : time.month;
  const unsigned day = time.day == 0 ? 1 : time.day;
  return daysOf(time.year, month, day) * kDay + time.hour * 3600 + time.minute * 60 + time.second;
}

logread::LocalTime timeOf(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const std::int64_t days = seconds / kDay;
  const std::int64_t rest = seconds % kDay;
  const std::int64_t era = days / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<std::uint8_t>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  const auto month = static_cast<std::uint8_t>(shifted < 10 ? shifted + 3 : shifted - 9);
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<std::uint16_t>(year), month, day, static_cast<std::uint8_t>(rest / 3600),
          static_cast<std::uint8_t>(rest / 60 % 60), static_cast<std::uint8_t>(rest % 60)};
}

std::string isoText(const logread::LocalTime &time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{time.year}, unsigned{time.month},
                unsigned{time.day}, unsigned{time.hour}, unsigned{time.minute}, unsigned{time.second});
  return text;
}

}  // namespace errorlog::tool::summary
