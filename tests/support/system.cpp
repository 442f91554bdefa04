// Test support: the facts of the system the tests run on, the parts every
// platform shares.
#include <cstdlib>
#include <ctime>

#include "system.hpp"

namespace errorlog::test {

std::string localTimestamp(std::time_t moment) {
  const std::tm local = toLocalTime(moment);
  char text[32];
  std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
  return text;
}

ScopedTimeZone::ScopedTimeZone(const std::string &zone) {
  if (const char *old = std::getenv("TZ")) saved_ = old;
  setTimeZone(zone);
}

ScopedTimeZone::~ScopedTimeZone() { setTimeZone(saved_); }

}  // namespace errorlog::test
