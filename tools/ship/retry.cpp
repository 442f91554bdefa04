// errorlog ship: the store tried again.
#include "retry.hpp"

#include <algorithm>
#include <thread>

#include "report.hpp"
#include "system.hpp"

namespace errorlog::tool::ship {

void Retry::failed(const std::string &reason) {
  // Later failures of the same run stay silent, their reasons too, until succeeded() clears the
  // flag.
  if (failing_) return;
  failing_ = true;
  reportError("ship: the database is away (" + reason + "); trying again, every " +
              std::to_string(kFirstDelay.count()) + " ms at first and at most every " +
              std::to_string(kLongestDelay.count() / 1000) + " s, reading no more meanwhile");
}

bool Retry::wait() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + delay_;
  // Doubled for the next call, even if a stop cuts this wait short: 250, 500, 1000, 2000, 4000,
  // then 8000 ms each time until succeeded() resets it.
  delay_ = std::min(delay_ * 2, kLongestDelay);
  // In short sleeps, so that a stop is seen soon.
  while (!stopAsked()) {
    const Clock::time_point now = Clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(50)));
  }
  return false;
}

void Retry::succeeded() {
  // Reset ahead of the early return, so the delay starts over even when no failure was reported.
  delay_ = kFirstDelay;
  if (!failing_) return;
  failing_ = false;
  reportError("ship: the database is reached again; shipping goes on");
}

}  // namespace errorlog::tool::ship
