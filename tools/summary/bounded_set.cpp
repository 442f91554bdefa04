// errorlog tool: a summary's bounded sets of values.
#include "bounded_set.hpp"

#include <algorithm>
#include <functional>
#include <span>

namespace errorlog::tool::summary {

// Counts lines for each of the first kKept distinct values and keeps only hashes of those after
// them. add tries the last matched entry, then all kept ones, then a free slot, and otherwise
// leaves the value to addBeyond; merge passes another set through the same two methods. Entries
// are never removed, so last_ stays a valid index, and beyond_ gets its first hash only once kept_
// is full.
void BoundedSet::add(std::string_view value, std::uint64_t lines) {
  if (last_ < kept_.size() && kept_[last_].value == value) {
    kept_[last_].count += lines;
    return;
  }
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i].value == value) {
      kept_[i].count += lines;
      last_ = i;
      return;
    }
  }
  if (kept_.size() < kKept) {
    kept_.push_back({std::string(value), lines});
    last_ = kept_.size() - 1;
    return;
  }
  addBeyond(std::hash<std::string_view>{}(value));
}

void BoundedSet::addBeyond(std::uint64_t hash) {
  if (beyondFull_) return;
  if (beyond_.size() < kCountedBeyond) {
    beyond_.insert(hash);
  } else if (beyond_.count(hash) == 0) {
    // One more than can be counted: from here the count says "at least".
    beyondFull_ = true;
  }
}

void BoundedSet::merge(const BoundedSet &later) {
  for (const Entry &entry : later.kept_) add(entry.value, entry.count);
  if (later.beyond_.empty()) return;
  // A value kept here is not one beyond.
  std::uint64_t keptHashes[kKept];
  // beyond_ has hashes and no values, so the kept values are hashed the same way to be compared.
  // Otherwise a value kept here would also count in more().
  for (std::size_t i = 0; i < kept_.size(); ++i) keptHashes[i] = std::hash<std::string_view>{}(kept_[i].value);
  const std::span<const std::uint64_t> kept(keptHashes, kept_.size());
  for (const std::uint64_t hash : later.beyond_) {
    if (std::find(kept.begin(), kept.end(), hash) == kept.end()) addBeyond(hash);
  }
  if (later.beyondFull_) beyondFull_ = true;
}

std::vector<BoundedSet::Entry> BoundedSet::byCount() const {
  std::vector<Entry> entries = kept_;
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    // Equal counts are ordered by value, since std::sort does not keep the order of equals.
    return a.count != b.count ? a.count > b.count : a.value < b.value;
  });
  return entries;
}

}  // namespace errorlog::tool::summary
