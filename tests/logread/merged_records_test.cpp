// logread: several logs' records in the order of their times, each log's
// own order kept: lines without a time and a clock that went back stay in
// place, a data record goes with its dump, a log's rotations follow one
// another, and a tie goes to the log given first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "logread/merged_records.hpp"

namespace {

using errorlog::logread::Filters;
using errorlog::logread::MergedRecords;
using errorlog::logread::nameOf;
using errorlog::logread::Record;
using errorlog::logread::Sink;

// A log's files as texts, read a few bytes at a time, as a slow file
// would be.
class TextLog final : public MergedRecords::Log {
 public:
  explicit TextLog(std::vector<std::pair<std::string, std::string>> files) : files_(std::move(files)) {}
  bool nextFile(std::string &name, bool &offsetsKnown, std::uint64_t &start) override {
    if (next_ == files_.size()) return false;
    name = files_[next_].first;
    offsetsKnown = true;
    start = 0;
    at_ = 0;
    current_ = next_++;
    return true;
  }
  std::size_t read(char *buffer, std::size_t size) override {
    const std::string &text = files_[current_].second;
    const std::size_t n = std::min({size, text.size() - at_, std::size_t{7}});
    std::copy_n(text.data() + at_, n, buffer);
    at_ += n;
    return n;
  }

 private:
  std::vector<std::pair<std::string, std::string>> files_;
  std::size_t next_ = 0;
  std::size_t current_ = 0;
  std::size_t at_ = 0;
};

// "host file:line kind" of each record, in order.
struct Collect final : Sink {
  std::vector<std::string> got;
  void record(const Record &record) override {
    got.push_back(std::string(record.host) + " " + std::string(record.file) + ":" + std::to_string(record.line) + " " +
                  std::string(nameOf(record.kind)));
  }
};

// The same, each record made into its text by the reading thread.
class CollectRendered final : public MergedRecords::RenderedSink {
 public:
  class Renderer final : public MergedRecords::Renderer {
   public:
    void render(const Record &record) override {
      Collect one;
      one.record(record);
      text_ += one.got.front() + "\n";
    }
    std::string_view rendered() const override { return text_; }
    void clear(std::size_t) override { text_.clear(); }

   private:
    std::string text_;
  };
  static MergedRecords::MakeRenderer make() {
    return [] { return std::make_unique<Renderer>(); };
  }

  std::vector<std::string> got;
  void rendered(std::string_view bytes) override {
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(bytes.back(), '\n');
    got.emplace_back(bytes.substr(0, bytes.size() - 1));
  }
};

// Records collected as they are, or rendered on the reading threads.
struct Merge {
  Collect stored;
  CollectRendered rendered;
  std::unique_ptr<MergedRecords> merged;
  Merge(const Filters &filters, unsigned readers, bool render)
      : merged(render ? std::make_unique<MergedRecords>(filters, rendered, CollectRendered::make(), readers)
                      : std::make_unique<MergedRecords>(filters, stored, readers)) {}
  const std::vector<std::string> &got() const { return stored.got.empty() ? rendered.got : stored.got; }
};

std::string line(const char *time, const char *text) { return std::string("12/24/2026 ") + time + " [m:1:1] " + text + "\n"; }

// Read on the merging thread, and ahead by reading threads, stored or
// rendered there: the same records in the same order.
class MergedRecordsReaders : public ::testing::TestWithParam<std::tuple<unsigned, bool>> {};

TEST_P(MergedRecordsReaders, EarliestFirstEachLogInItsOrder) {
  Filters filters;
  Merge merge(filters, std::get<0>(GetParam()), std::get<1>(GetParam()));
  MergedRecords &merged = *merge.merged;
  // a: its clock goes back at line 3, which stays after line 2.
  merged.add(std::make_unique<TextLog>(std::vector<std::pair<std::string, std::string>>{
                 {"a.log", line("10:00:00", "a1") + line("10:00:04", "a2") + line("10:00:01", "a3") + line("10:00:06", "a4")}}),
             "alpha");
  // b: a data header whose dump comes two lines later, and a line the
  // grammar does not read, which keeps its place after line 3.
  merged.add(std::make_unique<TextLog>(std::vector<std::pair<std::string, std::string>>{
                 {"b.log", line("10:00:02", "b1 (DATA length 2)") + "not a line\n" + "0000-0001: 01 02\n" +
                               line("10:00:05", "b4")}}),
             "beta");
  // c: two files, its rotation first; its first time ties with a's.
  merged.add(std::make_unique<TextLog>(std::vector<std::pair<std::string, std::string>>{
                 {"c.log.1", line("10:00:00", "c1")}, {"c.log", line("10:00:03", "c2") + line("10:00:06", "c3")}}),
             "gamma");
  merged.run();
  const std::vector<std::string> expected = {
      "alpha a.log:1 info",    "gamma c.log.1:1 info", "beta b.log:1 data",   "beta b.log:2 unparsed",
      "gamma c.log:1 info",    "alpha a.log:2 info",   "alpha a.log:3 info",  "beta b.log:4 info",
      "alpha a.log:4 info",    "gamma c.log:2 info",
  };
  EXPECT_EQ(merge.got(), expected);
  EXPECT_EQ(merged.problems(), 1u);
}

// Logs long enough for many batches each, their lines interleaved by
// time: every record once, in time order, each log's own order kept.
TEST_P(MergedRecordsReaders, ManyBatchesInterleaved) {
  Filters filters;
  Merge merge(filters, std::get<0>(GetParam()), std::get<1>(GetParam()));
  constexpr int kLogs = 3;
  constexpr int kLines = 20000;
  for (int log = 0; log < kLogs; ++log) {
    std::string text;
    for (int i = 0; i < kLines; ++i) {
      const int second = (i * kLogs + log) / 7;
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600 % 24, second / 60 % 60, second % 60);
      text += line(time, "x");
    }
    merge.merged->add(std::make_unique<TextLog>(std::vector<std::pair<std::string, std::string>>{
                          {std::to_string(log) + ".log", text}}),
                      "h");
  }
  merge.merged->run();
  // The earliest second first, a tie to the log added first.
  std::vector<std::tuple<int, int, int>> order;
  for (int log = 0; log < kLogs; ++log) {
    for (int i = 0; i < kLines; ++i) order.emplace_back((i * kLogs + log) / 7, log, i + 1);
  }
  std::sort(order.begin(), order.end());
  std::vector<std::string> expected;
  for (const auto &[second, log, number] : order) {
    expected.push_back("h " + std::to_string(log) + ".log:" + std::to_string(number) + " info");
  }
  EXPECT_EQ(merge.got(), expected);
}

INSTANTIATE_TEST_SUITE_P(Readers, MergedRecordsReaders,
                         ::testing::Combine(::testing::Values(0u, 1u, 3u), ::testing::Bool()));

TEST(MergedRecords, FiltersAndEmptyLogs) {
  Filters filters;
  filters.kinds = errorlog::logread::bitOf(errorlog::logread::Kind::info);
  Collect out;
  MergedRecords merged(filters, out);
  merged.add(std::make_unique<TextLog>(std::vector<std::pair<std::string, std::string>>{}), "none");
  merged.add(std::make_unique<TextLog>(std::vector<std::pair<std::string, std::string>>{{"empty.log", ""}}), "");
  merged.add(std::make_unique<TextLog>(std::vector<std::pair<std::string, std::string>>{
                 {"x.log", "garbage\n" + line("09:00:00", "x1") + line("09:00:01", "ERR x - (0x4030) logical drive not found")}}),
             "");
  merged.run();
  EXPECT_EQ(out.got, std::vector<std::string>{" x.log:2 info"});
}

}  // namespace
