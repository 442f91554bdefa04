// errorlog ship: a store that is away tried again, less often the longer it
// stays away, up to a bound.
#pragma once

#include <chrono>
#include <string>

namespace errorlog::tool::ship {

class Retry {
 public:
  static constexpr std::chrono::milliseconds kFirstDelay{250};
  static constexpr std::chrono::milliseconds kLongestDelay{8000};

  // A try failed for reason: one line on standard error when it is the
  // first of a run of failures.
  void failed(const std::string &reason);
  // Sleeps the next delay (each twice the last, up to kLongestDelay); false
  // when a stop was asked for meanwhile.
  bool wait();
  // A try succeeded: one line when it ends a run of failures.
  void succeeded();

 private:
  bool failing_ = false;
  std::chrono::milliseconds delay_ = kFirstDelay;
};

}  // namespace errorlog::tool::ship
