// logread: the records of several logs in the order of their times.
#include "merged_records.hpp"

#include <algorithm>
#include <queue>
#include <utility>

#include "line_splitter.hpp"
#include "reader.hpp"
#include "stored_record.hpp"

namespace errorlog::logread {

namespace {

// A log's read at a time: enough to fill its queue with a few hundred
// records, little enough that hundreds of logs fit in a few tens of
// megabytes.
constexpr std::size_t kStreamBlock = 16 * 1024;

// A time of zeros is a writer's that had no clock: no time at all.
bool hasTime(const Record &record) { return record.isMessage() && record.localTime().year != 0; }

}  // namespace

// One log: its reader of the file open now, and the records read and not
// yet put out, each with its time for the merge.
struct MergedRecords::Stream final : Sink {
  std::unique_ptr<Log> log;
  std::string host;
  LineSplitter lines{kStreamBlock};
  std::unique_ptr<Reader> reader;
  // Readers of the log's earlier files, kept while their records wait: a
  // record names its file by a view into its reader.
  std::vector<std::unique_ptr<Reader>> retired;
  bool open = false;
  bool ended = false;
  LocalTime latest{};

  // The waiting records, a ring whose copies keep their room.
  std::vector<StoredRecord> slots;
  std::vector<LocalTime> times;
  std::size_t head = 0;
  std::size_t size = 0;

  void record(const Record &record) override {
    if (hasTime(record)) latest = std::max(latest, record.localTime());
    if (size == slots.size()) {
      // Grown with the oldest first, so that the ring goes on in order.
      std::rotate(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(head), slots.end());
      std::rotate(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(head), times.end());
      head = 0;
      slots.resize(std::max<std::size_t>(64, 2 * size));
      times.resize(slots.size());
    }
    const std::size_t at = (head + size) % slots.size();
    slots[at].store(record);
    times[at] = latest;
    ++size;
  }
  const LocalTime &frontTime() const { return times[head]; }
  const Record &front() { return slots[head].view(); }
  void pop() {
    head = (head + 1) % slots.size();
    --size;
  }
};

MergedRecords::MergedRecords(const Filters &filters, Sink &out) : filters_(filters), out_(out) {}

MergedRecords::~MergedRecords() = default;

void MergedRecords::add(std::unique_ptr<Log> log, std::string host) {
  auto stream = std::make_unique<Stream>();
  stream->log = std::move(log);
  stream->host = std::move(host);
  streams_.push_back(std::move(stream));
}

void MergedRecords::fill(Stream &stream) {
  if (stream.size == 0) stream.retired.clear();
  while (stream.size == 0 && !stream.ended) {
    if (!stream.open) {
      std::string name;
      bool offsetsKnown = false;
      std::uint64_t start = 0;
      if (!stream.log->nextFile(name, offsetsKnown, start)) {
        stream.ended = true;
        break;
      }
      if (stream.reader) stream.retired.push_back(std::move(stream.reader));
      stream.reader = std::make_unique<Reader>(filters_, name, offsetsKnown, stream);
      stream.reader->setHost(stream.host);
      stream.lines.reset(start);
      stream.open = true;
      continue;
    }
    std::size_t room = 0;
    char *to = stream.lines.room(room);
    const std::size_t n = stream.log->read(to, room);
    if (n == 0) {
      SourceLine line;
      if (!stream.log->broken() && stream.lines.rest(line)) stream.reader->line(line);
      stream.reader->closeDumps();
      problems_ += stream.reader->problems();
      stream.open = false;
      continue;
    }
    stream.lines.added(n);
    stream.reader->lines(stream.lines);
  }
}

void MergedRecords::run() {
  // The logs with a record waiting, the earliest first, a tie to the log
  // added first.
  using Entry = std::pair<LocalTime, std::size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> next;
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    fill(*streams_[i]);
    if (streams_[i]->size > 0) next.emplace(streams_[i]->frontTime(), i);
  }
  while (!next.empty()) {
    const std::size_t i = next.top().second;
    next.pop();
    Stream &stream = *streams_[i];
    out_.record(stream.front());
    stream.pop();
    fill(stream);
    if (stream.size > 0) next.emplace(stream.frontTime(), i);
  }
}

}  // namespace errorlog::logread
