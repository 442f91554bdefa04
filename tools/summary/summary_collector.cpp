// errorlog tool: a summary read out of records.
#include "summary_collector.hpp"

#include <cstring>

#include "local_seconds.hpp"
#include "logread/filters.hpp"

namespace errorlog::tool::summary {

namespace {

using logread::Kind;
using logread::LocalTime;
using logread::Record;

// An errno as written, without its leading zeros: "-0005" is "-5".
std::string_view errnoKey(std::string_view written, std::string &scratch) {
  if (written.empty() || written.front() != '-') return logread::withoutLeadingZeros(written);
  scratch = "-";
  scratch += logread::withoutLeadingZeros(written.substr(1));
  // The result points into scratch here, so the caller's string must outlive the key.
  return scratch;
}

// The errno's low 32 bits, for a timeline's series; the text is only digits.
std::uint32_t errnoBits(std::string_view key) {
  const bool negative = !key.empty() && key.front() == '-';
  std::uint32_t value = 0;
  // Unsigned arithmetic wraps, so a number too long for 32 bits leaves its low 32 bits. "-5" gives
  // 5 here and 4294967291 on return.
  for (const char c : key.substr(negative ? 1 : 0)) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return negative ? 0u - value : value;
}

}  // namespace

// Also sets seconds_, which record() reads for the timelines, so this must run for a record before
// they are added to. A record without a time gets 0 there.
const LocalTime &SummaryCollector::timeOf(const Record &record) {
  if (record.time.size() != sizeof timeText_ || std::memcmp(record.time.data(), timeText_, sizeof timeText_) != 0) {
    if (record.time.size() == sizeof timeText_) std::memcpy(timeText_, record.time.data(), sizeof timeText_);
    time_ = record.localTime();
    seconds_ = hasTime(time_) ? secondsOf(time_) : 0;
  }
  return time_;
}

// Adds one line to a code's or system error's entry. occurrences.timed says whether first and last
// hold anything: the first timed line sets both, later ones only widen the range, in whatever
// order they come. A line without a time still adds to the count and its sources.
void SummaryCollector::note(Occurrences &occurrences, const Record &record, const LocalTime &time, bool timed) {
  ++occurrences.count;
  if (timed) {
    if (!occurrences.timed || time < occurrences.first) occurrences.first = time;
    if (!occurrences.timed || time > occurrences.last) occurrences.last = time;
    occurrences.timed = true;
  }
  if (!host_.empty()) occurrences.hosts.add(host_);
  occurrences.modules.add(record.module);
  occurrences.pids.add(logread::withoutLeadingZeros(record.pid));
}

// Counts the record under its kind, then sorts it by what it can tell. Unparsed, torn and dump
// lines end at their problem counters. The others add to the hosts and the overall time range, and
// err and syserr lines go on to their keyed entry and, when timed, to both timelines.
void SummaryCollector::record(const Record &record) {
  ++kinds_[static_cast<std::size_t>(record.kind)];
  switch (record.kind) {
    case Kind::unparsed:
      ++problems_.unparsed;
      if (record.cut) ++problems_.cut;
      return;
    case Kind::torn:
      ++problems_.torn;
      return;
    case Kind::dump:
      ++(record.reason == logread::DumpReason::ambiguous ? problems_.dumpAmbiguous : problems_.dumpNoHeader);
      return;
    default:
      break;
  }
  if (!host_.empty()) hosts_.add(host_);
  const LocalTime &time = timeOf(record);
  const bool timed = hasTime(time);
  if (timed) {
    if (!timed_ || time < first_) first_ = time;
    if (!timed_ || time > last_) last_ = time;
    timed_ = true;
  }
  std::uint64_t series = 0;
  switch (record.kind) {
    case Kind::err: {
      auto found = codes_.find(record.code);
      if (found == codes_.end()) {
        // A full map still takes lines of the codes it has; only a new code is turned away. Its
        // line then misses the timelines too, but has already counted in kinds_, hosts_ and the
        // time range.
        if (codes_.size() == kMaxKeys) {
          ++notKept_;
          return;
        }
        found = codes_.emplace(record.code, Occurrences{}).first;
      }
      note(found->second, record, time, timed);
      series = record.code;
      break;
    }
    case Kind::syserr: {
      // Declared before key and in the same scope because key may point into it until the series
      // is made.
      std::string scratch;
      const std::string_view key = errnoKey(record.errorNumber, scratch);
      auto found = systemErrors_.find(key);
      if (found == systemErrors_.end()) {
        if (systemErrors_.size() == kMaxKeys) {
          ++notKept_;
          return;
        }
        found = systemErrors_.emplace(std::string(key), SystemErrorOccurrences{}).first;
      }
      note(found->second, record, time, timed);
      if (!record.systemText.empty()) found->second.systemTexts.add(record.systemText);
      // The bit above the low 32 keeps the two kinds of series apart: errno 5 becomes 0x100000005,
      // while err code 5 stays 5.
      series = kSystemSeries | errnoBits(key);
      break;
    }
    case Kind::data:
      if (record.truncated) ++problems_.truncated;
      if (record.ambiguous) ++problems_.ambiguous;
      if (record.bytesCut) ++problems_.bytesCut;
      // A data record has no code to be keyed by, so it ends here; one record may add to several
      // of these counters.
      return;
    default:
      return;
  }
  // Without a time seconds_ is 0, which would place the line at the very start of the calendar.
  if (!timed) return;
  byHost_.add(host_, series, seconds_);
  byModule_.add(record.module, series, seconds_);
}

namespace {

// Widens first and last to cover the later range. An untimed later side is left alone, as its
// first and last were never set; an untimed target takes both ends as they are.
void mergeTimes(bool &timed, LocalTime &first, LocalTime &last, bool laterTimed, const LocalTime &laterFirst,
                const LocalTime &laterLast) {
  if (!laterTimed) return;
  if (!timed || laterFirst < first) first = laterFirst;
  if (!timed || laterLast > last) last = laterLast;
  timed = true;
}

// The keyed occurrences of later added to into's, a key new to into while
// it has room (past kMaxKeys, its lines are counted as not kept).
template <typename Map, typename MergeOne>
void mergeKeyed(Map &into, const Map &later, std::uint64_t &notKept, MergeOne mergeOne) {
  for (const auto &[key, occurrences] : later) {
    auto found = into.find(key);
    if (found == into.end()) {
      if (into.size() == SummaryCollector::kMaxKeys) {
        // notKept counts lines, not keys: a new code with 7 lines adds 7 when the map is full.
        notKept += occurrences.count;
        continue;
      }
      // The new entry starts empty, so mergeOne below serves new and known keys alike.
      found = into.emplace(key, typename Map::mapped_type{}).first;
    }
    mergeOne(found->second, occurrences);
  }
}

}  // namespace

void SummaryCollector::merge(Occurrences &into, const Occurrences &from) {
  into.count += from.count;
  mergeTimes(into.timed, into.first, into.last, from.timed, from.first, from.last);
  into.hosts.merge(from.hosts);
  into.modules.merge(from.modules);
  into.pids.merge(from.pids);
}

// Call this in the order of the files: the maps and bounded sets keep the keys and values that
// come first, so another order may keep different ones. host_ and the cached time stay this
// collector's own.
void SummaryCollector::merge(const SummaryCollector &later) {
  for (std::size_t i = 0; i < kinds_.size(); ++i) kinds_[i] += later.kinds_[i];
  problems_ += later.problems_;
  // Added before the keyed merges, which raise notKept_ further for keys that find no room here.
  notKept_ += later.notKept_;
  mergeTimes(timed_, first_, last_, later.timed_, later.first_, later.last_);
  hosts_.merge(later.hosts_);
  mergeKeyed(codes_, later.codes_, notKept_, [](Occurrences &into, const Occurrences &from) { merge(into, from); });
  mergeKeyed(systemErrors_, later.systemErrors_, notKept_,
             [](SystemErrorOccurrences &into, const SystemErrorOccurrences &from) {
               // Merges only the part shared with err codes; systemTexts is not in Occurrences and
               // is merged by itself.
               merge(into, from);
               into.systemTexts.merge(from.systemTexts);
             });
  byHost_.merge(later.byHost_);
  byModule_.merge(later.byModule_);
}

}  // namespace errorlog::tool::summary
