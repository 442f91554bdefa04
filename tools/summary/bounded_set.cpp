// errorlog tool: a summary's bounded sets of values.
#include "bounded_set.hpp"

#include <algorithm>
#include <functional>

namespace errorlog::tool::summary {

void BoundedSet::add(std::string_view value) {
  if (last_ < kept_.size() && kept_[last_].value == value) {
    ++kept_[last_].count;
    return;
  }
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i].value == value) {
      ++kept_[i].count;
      last_ = i;
      return;
    }
  }
  if (kept_.size() < kKept) {
    kept_.push_back({std::string(value), 1});
    last_ = kept_.size() - 1;
    return;
  }
  if (beyondFull_) return;
  const std::uint64_t hash = std::hash<std::string_view>{}(value);
  if (beyond_.size() < kCountedBeyond) {
    beyond_.insert(hash);
  } else if (beyond_.count(hash) == 0) {
    // One more than can be counted: from here the count says "at least".
    beyondFull_ = true;
  }
}

std::vector<BoundedSet::Entry> BoundedSet::byCount() const {
  std::vector<Entry> entries = kept_;
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    return a.count != b.count ? a.count > b.count : a.value < b.value;
  });
  return entries;
}

}  // namespace errorlog::tool::summary
