// errorlog tool: error lines counted in buckets of time.
#include "timeline.hpp"

#include <algorithm>

namespace errorlog::tool::summary {

namespace {

// The widths a bucket takes, each a whole multiple of the one before, in
// steps a reader of the page can tell at a glance.
constexpr std::int64_t kWidths[] = {1, 2, 10, 20, 60, 120, 600, 1200, 3600, 7200, 14400, 43200, 86400};

std::int64_t nextWidth(std::int64_t width) {
  for (const std::int64_t candidate : kWidths) {
    if (candidate > width) return candidate;
  }
  return width * 2;
}

std::int64_t floorTo(std::int64_t value, std::int64_t step) {
  const std::int64_t quotient = value / step;
  return (quotient * step > value ? quotient - 1 : quotient) * step;
}

}  // namespace

void Timeline::count(Row &row, std::uint64_t key, std::size_t bucket, std::uint64_t lines) {
  for (Series &series : row.series) {
    if (series.key == key) {
      series.counts[bucket] += lines;
      return;
    }
  }
  if (row.series.size() == kSeries) key = kOtherSeries;
  if (key == kOtherSeries) {
    for (Series &series : row.series) {
      if (series.key == kOtherSeries) {
        series.counts[bucket] += lines;
        return;
      }
    }
  }
  row.series.push_back({key, {}});
  row.series.back().counts[bucket] += lines;
}

std::size_t Timeline::cover(std::int64_t second) {
  if (!any_) {
    any_ = true;
    origin_ = low_ = high_ = second;
  } else if (second < origin_ || second >= origin_ + static_cast<std::int64_t>(kBuckets) * width_) {
    widen(std::min(low_, second), std::max(high_, second));
  }
  low_ = std::min(low_, second);
  high_ = std::max(high_, second);
  return static_cast<std::size_t>((second - origin_) / width_);
}

Timeline::Row &Timeline::rowNamed(std::string_view name) {
  if (last_ < rows_.size() && rows_[last_].name == name) return rows_[last_];
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].name == name) {
      last_ = i;
      return rows_[i];
    }
  }
  if (rows_.size() == kRows) return other_;
  rows_.push_back({std::string(name), {}});
  last_ = rows_.size() - 1;
  return rows_.back();
}

void Timeline::add(std::string_view rowName, std::uint64_t key, std::int64_t second) {
  const std::size_t bucket = cover(second);
  count(rowNamed(rowName), key, bucket);
}

void Timeline::merge(const Timeline &later) {
  if (!later.any_) return;
  // Covering its first and last time first makes the buckets at least as
  // wide as its own (the width is the narrowest of the steps that covers
  // the times), so each of its buckets lies whole in one of these.
  cover(later.low_);
  cover(later.high_);
  const auto mergeRow = [&](const Row &from, Row &into) {
    for (const Series &series : from.series) {
      for (std::size_t i = 0; i < kBuckets; ++i) {
        if (series.counts[i] == 0) continue;
        const std::int64_t at = later.origin_ + static_cast<std::int64_t>(i) * later.width_;
        count(into, series.key, static_cast<std::size_t>((at - origin_) / width_), series.counts[i]);
      }
    }
  };
  for (const Row &row : later.rows_) mergeRow(row, rowNamed(row.name));
  mergeRow(later.other_, other_);
}

void Timeline::widen(std::int64_t low, std::int64_t high) {
  std::int64_t width = width_;
  std::int64_t origin = floorTo(low, width);
  while (origin + static_cast<std::int64_t>(kBuckets) * width <= high) {
    width = nextWidth(width);
    origin = floorTo(low, width);
  }
  // Each old bucket lies whole within one new bucket: its start is a
  // multiple of the old width, so of no new boundary is it astride.
  const auto rebin = [&](Row &row) {
    for (Series &series : row.series) {
      Counts counts{};
      for (std::size_t i = 0; i < kBuckets; ++i) {
        if (series.counts[i] == 0) continue;
        const std::int64_t at = origin_ + static_cast<std::int64_t>(i) * width_;
        counts[static_cast<std::size_t>((at - origin) / width)] += series.counts[i];
      }
      series.counts = counts;
    }
  };
  for (Row &row : rows_) rebin(row);
  rebin(other_);
  origin_ = origin;
  width_ = width;
}

std::vector<const Timeline::Row *> Timeline::rows() const {
  std::vector<const Row *> rows;
  for (const Row &row : rows_) rows.push_back(&row);
  if (!other_.series.empty()) rows.push_back(&other_);
  return rows;
}

}  // namespace errorlog::tool::summary
