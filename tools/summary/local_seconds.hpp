// errorlog tool: a log's local times as a count of seconds and back, for
// the arithmetic of a summary's time range and its buckets.
#pragma once

#include <cstdint>
#include <string>

#include "logread/record.hpp"

namespace errorlog::tool::summary {

// Seconds from 0000-03-01T00:00:00 of the proleptic Gregorian calendar,
// counted as if every day had 86400 seconds: the log gives no zone, so a
// time is a reading of a clock, not an instant.
std::int64_t secondsOf(const logread::LocalTime &time);
logread::LocalTime timeOf(std::int64_t seconds);

// "YYYY-MM-DDThh:mm:ss", as parse writes a time.
std::string isoText(const logread::LocalTime &time);

// Whether the writer had a time at all: it writes zeros when it had none,
// and a year 0 is read as none too.
inline bool hasTime(const logread::LocalTime &time) { return time.year != 0; }

}  // namespace errorlog::tool::summary
