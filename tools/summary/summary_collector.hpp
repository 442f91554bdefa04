// errorlog tool: the sink that reads a summary out of records: every status
// code and system error seen with its counts, times and sources, the counts
// of every kind of line and of the problems, and the error lines' timeline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bounded_set.hpp"
#include "logread/record.hpp"
#include "timeline.hpp"

namespace errorlog::tool::summary {

// What the lines of one code, or of one system error, have in common.
struct Occurrences {
  std::uint64_t count = 0;
  // The earliest and latest time among its lines, when any had a time.
  bool timed = false;
  logread::LocalTime first;
  logread::LocalTime last;
  BoundedSet hosts;
  BoundedSet modules;
  BoundedSet pids;  // without leading zeros
};

struct SystemErrorOccurrences : Occurrences {
  BoundedSet systemTexts;  // empty texts are not listed
};

// The lines that were not the library's whole lines, and the data records
// whose bytes are not all known.
struct Problems {
  std::uint64_t unparsed = 0;
  std::uint64_t torn = 0;
  std::uint64_t cut = 0;              // unparsed lines too long to keep whole
  std::uint64_t truncated = 0;        // data records whose dump stopped short
  std::uint64_t ambiguous = 0;        // data records with undecidable bytes
  std::uint64_t bytesCut = 0;         // data records with more bytes than are kept
  std::uint64_t dumpNoHeader = 0;     // dump lines that no header expected
  std::uint64_t dumpAmbiguous = 0;    // dump lines that fit several headers

  Problems &operator+=(const Problems &other) {
    unparsed += other.unparsed;
    torn += other.torn;
    cut += other.cut;
    truncated += other.truncated;
    ambiguous += other.ambiguous;
    bytesCut += other.bytesCut;
    dumpNoHeader += other.dumpNoHeader;
    dumpAmbiguous += other.dumpAmbiguous;
    return *this;
  }
};

// Err lines are keyed by their code; syserr lines by their errno as written
// without leading zeros, "-" kept.
class SummaryCollector final : public logread::Sink {
 public:
  // Distinct codes and errnos kept; the lines of further ones are counted
  // in notKept, so that memory stays bounded whatever the input.
  static constexpr std::size_t kMaxKeys = 4096;
  // A timeline series: the code of an err line, or kSystemSeries with the
  // errno's low 32 bits for a syserr line.
  static constexpr std::uint64_t kSystemSeries = std::uint64_t{1} << 32;

  // The host of the records from now on: a file's attribute, given before
  // its records come. Empty for none.
  void setHost(std::string host) { host_ = std::move(host); }

  void record(const logread::Record &record) override;

  // What a collector of later lines (the next file's) collected, added as
  // if its records had come here: counts, times and problems exactly, the
  // lists of values as BoundedSet::merge and Timeline::merge say.
  void merge(const SummaryCollector &later);

  using Codes = std::unordered_map<std::uint32_t, Occurrences>;
  using SystemErrors = std::map<std::string, SystemErrorOccurrences, std::less<>>;
  const Codes &codes() const { return codes_; }
  const SystemErrors &systemErrors() const { return systemErrors_; }
  const std::array<std::uint64_t, logread::kKindNames.size()> &kinds() const { return kinds_; }
  const Problems &problems() const { return problems_; }
  std::uint64_t notKept() const { return notKept_; }
  // The range of every message line's time.
  bool timed() const { return timed_; }
  logread::LocalTime first() const { return first_; }
  logread::LocalTime last() const { return last_; }
  const BoundedSet &hosts() const { return hosts_; }
  const Timeline &byHost() const { return byHost_; }
  const Timeline &byModule() const { return byModule_; }

 private:
  // The record's time, read once for each distinct text: lines of one
  // second share it.
  const logread::LocalTime &timeOf(const logread::Record &record);
  void note(Occurrences &occurrences, const logread::Record &record, const logread::LocalTime &time, bool timed);
  static void merge(Occurrences &into, const Occurrences &from);

  std::string host_;
  Codes codes_;
  SystemErrors systemErrors_;
  std::array<std::uint64_t, logread::kKindNames.size()> kinds_{};
  Problems problems_;
  std::uint64_t notKept_ = 0;
  bool timed_ = false;
  logread::LocalTime first_;
  logread::LocalTime last_;
  BoundedSet hosts_;
  Timeline byHost_;
  Timeline byModule_;
  char timeText_[19] = {};
  logread::LocalTime time_;
  std::int64_t seconds_ = 0;
};

}  // namespace errorlog::tool::summary
