// errorlog tool: error lines counted in buckets of time, a row for each host
// or module and a series for each code, for the summary's page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace errorlog::tool::summary {

// A fixed number of buckets that cover every time added so far. The range
// is not known before the lines are read, so the buckets start one second
// wide and widen as the times spread: each width is a whole multiple of the
// one before (1 s, 2 s, 10 s, 20 s, 1 min, ... 12 h, 1 day, then doubling)
// and each bucket starts at a multiple of its width, so a wider bucket is
// the exact sum of narrower ones and nothing is ever counted twice or lost.
// Rows and their series are bounded: past kRows rows, and kSeries series in
// a row, lines are counted in an "other" row or series.
class Timeline {
 public:
  static constexpr std::size_t kBuckets = 60;
  static constexpr std::size_t kRows = 16;
  static constexpr std::size_t kSeries = 24;
  // The series of the lines past kSeries in a row.
  static constexpr std::uint64_t kOtherSeries = ~std::uint64_t{0};

  using Counts = std::array<std::uint64_t, kBuckets>;
  struct Series {
    std::uint64_t key = 0;
    Counts counts{};
  };
  struct Row {
    std::string name;
    std::vector<Series> series;
  };

  // One line at second (secondsOf) of the series key in the row named row.
  void add(std::string_view row, std::uint64_t key, std::int64_t second);
  // The lines of a timeline of later lines (another file's) added: its rows
  // that are new come after these, as they would had its lines been added.
  void merge(const Timeline &later);

  bool empty() const { return rows_.empty() && other_.series.empty(); }
  // The rows in the order first seen, then the "other" row when it has lines
  // (its name empty).
  std::vector<const Row *> rows() const;
  // Bucket i covers [start + i * width, start + (i + 1) * width).
  std::int64_t start() const { return origin_; }
  std::int64_t width() const { return width_; }
  // The buckets from the first to the last that any time fell in.
  std::size_t firstUsed() const { return static_cast<std::size_t>((low_ - origin_) / width_); }
  std::size_t lastUsed() const { return static_cast<std::size_t>((high_ - origin_) / width_); }

 private:
  // Makes the buckets cover second, and returns its bucket.
  std::size_t cover(std::int64_t second);
  void widen(std::int64_t low, std::int64_t high);
  Row &rowNamed(std::string_view name);
  static void count(Row &row, std::uint64_t key, std::size_t bucket, std::uint64_t lines = 1);

  std::vector<Row> rows_;
  Row other_;
  std::size_t last_ = 0;  // the row the last line went to: logs repeat
  std::int64_t origin_ = 0;
  std::int64_t width_ = 1;
  std::int64_t low_ = 0;
  std::int64_t high_ = 0;
  bool any_ = false;
};

}  // namespace errorlog::tool::summary
