// logread: the records of several logs in the order of their times.
#include "merged_records.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <queue>
#include <thread>
#include <utility>

#include "line_splitter.hpp"
#include "reader.hpp"
#include "stored_record.hpp"

namespace errorlog::logread {

namespace {

// A log's read at a time: a few hundred lines.
constexpr std::size_t kStreamBlock = 16 * 1024;

// A time of zeros is a writer's that had no clock: no time at all.
bool hasTime(const Record &record) { return record.isMessage() && record.localTime().year != 0; }

}  // namespace

// Records read from a log, each with its time for the merge, and how far
// the merge has put them out: the records themselves, or with a renderer
// their bytes, record i's ending at ends[i].
struct MergedRecords::Batch {
  std::vector<StoredRecord> records;  // the first size in use, their copies' room kept
  std::unique_ptr<Renderer> renderer;
  std::vector<std::size_t> ends;
  std::vector<LocalTime> times;
  std::size_t size = 0;
  std::size_t next = 0;

  std::string_view bytesOf(std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends[i - 1];
    return renderer->rendered().substr(from, ends[i] - from);
  }
};

// One log: the reading of it (by one thread at a time), the batches read
// and not yet merged, and the batch the merge is taking records from.
struct MergedRecords::Stream final : Sink {
  // Reading.
  std::unique_ptr<Log> log;
  std::string host;
  LineSplitter lines{kStreamBlock};
  std::unique_ptr<Reader> reader;
  // Every file's name as its records carry it, kept for as long as the
  // merge runs: a record's file is a view.
  std::deque<std::string> names;
  bool open = false;
  bool ended = false;  // no more input
  LocalTime latest{};
  Batch *filling = nullptr;
  std::uint64_t problems = 0;

  // Between the reading and the merge, under the merge's lock.
  std::deque<std::unique_ptr<Batch>> ready;
  std::vector<std::unique_ptr<Batch>> spare;
  bool busy = false;    // a thread reads it
  bool done = false;    // all it will read is in ready
  bool wanted = false;  // in Shared::wanting

  // The merge's.
  std::unique_ptr<Batch> current;

  void record(const Record &record) override {
    if (hasTime(record)) latest = std::max(latest, record.localTime());
    Batch &batch = *filling;
    if (batch.size == batch.times.size()) batch.times.emplace_back();
    batch.times[batch.size] = latest;
    if (batch.renderer) {
      batch.renderer->render(record);
      if (batch.size == batch.ends.size()) batch.ends.emplace_back();
      batch.ends[batch.size] = batch.renderer->rendered().size();
    } else {
      if (batch.size == batch.records.size()) batch.records.emplace_back();
      StoredRecord &stored = batch.records[batch.size];
      stored.store(record);
      if (!record.file.empty()) stored.fields().file = names.back();
    }
    ++batch.size;
  }

  // A rendered batch is bounded by its bytes alone: a record's are a few
  // hundred, where a stored record keeps a few kilobytes of room.
  static bool full(const Batch &batch, std::size_t size, std::size_t bytes) {
    return batch.renderer ? batch.renderer->rendered().size() >= bytes : batch.size >= size;
  }

  // Reads on until batch holds size records (bytes of them, rendered) or
  // the log has ended.
  void read(const Filters &filters, Batch &batch, std::size_t size, std::size_t bytes) {
    filling = &batch;
    batch.size = 0;
    batch.next = 0;
    if (batch.renderer) batch.renderer->clear(bytes);
    while (!full(batch, size, bytes) && !ended) {
      if (!open) {
        std::string name;
        bool offsetsKnown = false;
        std::uint64_t start = 0;
        if (!log->nextFile(name, offsetsKnown, start)) {
          ended = true;
          break;
        }
        names.push_back(name);
        reader = std::make_unique<Reader>(filters, name, offsetsKnown, *this);
        reader->setHost(host);
        lines.reset(start);
        open = true;
        continue;
      }
      std::size_t room = 0;
      char *to = lines.room(room);
      // A rendered batch takes a read's records whole: reads of about half
      // its bytes (a record's text is about twice its line) keep it near
      // them, whatever room the lines have.
      if (batch.renderer) room = std::min(room, std::max<std::size_t>(bytes / 2, 4096));
      const std::size_t n = log->read(to, room);
      if (n == 0) {
        SourceLine line;
        if (!log->broken() && lines.rest(line)) reader->line(line);
        reader->closeDumps();
        problems += reader->problems();
        reader.reset();
        open = false;
        continue;
      }
      lines.added(n);
      reader->lines(lines);
    }
    filling = nullptr;
  }
};

struct MergedRecords::Shared {
  std::mutex mutex;
  std::condition_variable toReaders;  // a log wants reading, or the run ends
  std::condition_variable toMerge;    // a batch is read
  // The logs that want a batch read, in the order they came to want it: a
  // reading thread takes the first, so that with hundreds of logs a batch
  // costs no look at every log.
  std::deque<Stream *> wanting;
  bool stopping = false;
  std::exception_ptr error;  // what a reading thread met
};

MergedRecords::MergedRecords(const Filters &filters, Sink &out, unsigned readers)
    : filters_(filters), out_(&out), readers_(readers) {}

MergedRecords::MergedRecords(const Filters &filters, RenderedSink &out, MakeRenderer make, unsigned readers)
    : filters_(filters), rendered_(&out), makeRenderer_(std::move(make)), readers_(readers) {}

MergedRecords::~MergedRecords() = default;

void MergedRecords::add(std::unique_ptr<Log> log, std::string host) {
  auto stream = std::make_unique<Stream>();
  stream->log = std::move(log);
  stream->host = std::move(host);
  streams_.push_back(std::move(stream));
}

std::size_t MergedRecords::batchSize() const {
  // Fewer records a batch the more logs there are, so that what waits
  // stays within a few tens of megabytes however many logs are read.
  return std::clamp<std::size_t>(4096 / std::max<std::size_t>(streams_.size(), 1), 64, 512);
}

// Rendered batches of all the logs together hold a few megabytes however
// many logs there are, and are read further ahead than stored ones, which
// keeps the readers from waiting on the merge and the merge on them.
std::size_t MergedRecords::batchBytes() const {
  return std::clamp<std::size_t>((4u << 20) / std::max<std::size_t>(streams_.size(), 1), 16u << 10, 256u << 10);
}

std::size_t MergedRecords::mostReady() const {
  if (rendered_ != nullptr) return streams_.size() <= 64 ? 6 : 2;
  return streams_.size() <= 16 ? 2 : 1;
}

std::unique_ptr<MergedRecords::Batch> MergedRecords::newBatch() const {
  auto batch = std::make_unique<Batch>();
  if (makeRenderer_) batch->renderer = makeRenderer_();
  return batch;
}

void MergedRecords::want(Shared &shared, Stream &stream, bool first) const {
  if (stream.wanted || stream.busy || stream.done || stream.ready.size() >= mostReady()) return;
  stream.wanted = true;
  if (first) {
    shared.wanting.push_front(&stream);
  } else {
    shared.wanting.push_back(&stream);
  }
  shared.toReaders.notify_one();
}

void MergedRecords::readOn(Shared &shared) {
  std::unique_lock lock(shared.mutex);
  for (;;) {
    shared.toReaders.wait(lock, [&] { return shared.stopping || !shared.wanting.empty(); });
    if (shared.stopping) return;
    Stream *const chosen = shared.wanting.front();
    shared.wanting.pop_front();
    chosen->wanted = false;
    chosen->busy = true;
    std::unique_ptr<Batch> batch;
    if (chosen->spare.empty()) {
      batch = newBatch();
    } else {
      batch = std::move(chosen->spare.back());
      chosen->spare.pop_back();
    }
    lock.unlock();
    try {
      chosen->read(filters_, *batch, batchSize(), batchBytes());
    } catch (...) {
      // The merge rethrows it; the log reads no more.
      lock.lock();
      if (!shared.error) shared.error = std::current_exception();
      chosen->ended = true;
      batch->size = 0;
      lock.unlock();
    }
    lock.lock();
    if (batch->size > 0) {
      chosen->ready.push_back(std::move(batch));
    } else {
      chosen->spare.push_back(std::move(batch));
    }
    chosen->done = chosen->ended;
    chosen->busy = false;
    want(shared, *chosen, false);
    shared.toMerge.notify_one();
  }
}

bool MergedRecords::nextBatch(Stream &stream, Shared *shared) {
  if (shared == nullptr) {
    // Read here, one batch at a time.
    if (!stream.current) stream.current = newBatch();
    stream.read(filters_, *stream.current, batchSize(), batchBytes());
    return stream.current->size > 0;
  }
  std::unique_lock lock(shared->mutex);
  if (stream.current) stream.spare.push_back(std::move(stream.current));
  if (stream.ready.empty() && stream.wanted) {
    // The merge waits for this log: it goes first.
    shared->wanting.erase(std::find(shared->wanting.begin(), shared->wanting.end(), &stream));
    stream.wanted = false;
    want(*shared, stream, true);
  }
  shared->toMerge.wait(lock, [&] { return !stream.ready.empty() || stream.done || shared->error; });
  if (shared->error) std::rethrow_exception(shared->error);
  if (stream.ready.empty()) return false;
  stream.current = std::move(stream.ready.front());
  stream.ready.pop_front();
  want(*shared, stream, false);
  return true;
}

void MergedRecords::run() {
  Shared shared;
  std::vector<std::thread> threads;
  Shared *const reading = readers_ > 0 ? &shared : nullptr;
  if (reading != nullptr) {
    const std::lock_guard lock(shared.mutex);
    for (const auto &stream : streams_) want(shared, *stream, false);
  }
  for (unsigned i = 0; i < readers_; ++i) threads.emplace_back([&] { readOn(shared); });
  const auto stop = [&] {
    {
      const std::lock_guard lock(shared.mutex);
      shared.stopping = true;
    }
    shared.toReaders.notify_all();
    for (std::thread &thread : threads) thread.join();
    threads.clear();
  };
  try {
    // The logs with a record waiting, the earliest first, a tie to the log
    // added first.
    using Entry = std::pair<LocalTime, std::size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> next;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      Stream &stream = *streams_[i];
      if (nextBatch(stream, reading)) next.emplace(stream.current->times[0], i);
    }
    while (!next.empty()) {
      const std::size_t i = next.top().second;
      next.pop();
      Stream &stream = *streams_[i];
      Batch &batch = *stream.current;
      if (rendered_ != nullptr) {
        rendered_->rendered(batch.bytesOf(batch.next));
      } else {
        out_->record(batch.records[batch.next].view());
      }
      if (++batch.next == batch.size && !nextBatch(stream, reading)) continue;
      next.emplace(stream.current->times[stream.current->next], i);
    }
  } catch (...) {
    stop();
    throw;
  }
  stop();
  for (const auto &stream : streams_) problems_ += stream->problems;
}

}  // namespace errorlog::logread
