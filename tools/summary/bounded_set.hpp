// errorlog tool: the distinct values a summary lists for a code (hosts,
// modules, processes), kept within a fixed size however many there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace errorlog::tool::summary {

// The first kKept distinct values, each with the lines it came on, and a
// count of the distinct values beyond them. That count is exact up to
// kCountedBeyond values (it keeps a hash of each, not the value), and from
// there on a lower bound, so a hostile log of a million modules costs a
// few kilobytes a code.
class BoundedSet {
 public:
  static constexpr std::size_t kKept = 16;
  static constexpr std::size_t kCountedBeyond = 1024;

  struct Entry {
    std::string value;
    std::uint64_t count = 0;
  };

  void add(std::string_view value) { add(value, 1); }
  // The values of a set of later lines (another file's) added, as if each
  // of its lines had been. Exact but where both sets had values beyond
  // kKept: the lines of a value this set keeps and later did not are
  // among later's values not kept, and so are not counted to it.
  void merge(const BoundedSet &later);

  // The kept values, most lines first and then by value.
  std::vector<Entry> byCount() const;
  // Distinct values seen but not kept.
  std::uint64_t more() const { return beyond_.size() + (beyondFull_ ? 1 : 0); }
  // Whether more() is a lower bound only.
  bool moreIsAtLeast() const { return beyondFull_; }
  bool empty() const { return kept_.empty(); }

 private:
  void add(std::string_view value, std::uint64_t lines);
  void addBeyond(std::uint64_t hash);

  std::vector<Entry> kept_;
  std::size_t last_ = 0;  // the entry the last value matched: logs repeat
  std::unordered_set<std::uint64_t> beyond_;
  bool beyondFull_ = false;
};

}  // namespace errorlog::tool::summary
