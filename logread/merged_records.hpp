// logread: the records of several logs put out in the order of their
// times, each log's own order kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filters.hpp"
#include "record.hpp"

namespace errorlog::logread {

// Several logs read at once, each by readers of its own (one a file of the
// log, its rotations one after another), and their records given to one
// sink in time order: the record of the earliest time next, a tie to the
// log added first.
//
// A record's time for the merge is the latest time its log has shown up to
// it, so that a record without a time (a dump line, a line the grammar does
// not read) and a line whose clock went back keep their place in their log:
// each log's records leave in the order they would alone, a data record at
// its header's place with its dump.
//
// Each log holds a small block of its input and a few batches of records
// read from it and not yet put out, so memory grows with the number of logs,
// not with their sizes; the more logs, the smaller the batches. Reading
// threads, when asked for, read the logs ahead (decompressing, parsing,
// joining dumps) while the calling thread merges and puts out. A caller
// that only puts bytes out has the reading threads make each record into
// its bytes too (a Renderer), so that the merge is left copying them.
class MergedRecords {
 public:
  // One log's files, one after the other.
  class Log {
   public:
    virtual ~Log() = default;
    // Opens the next file; false when there is none. name is the file's
    // name as its records carry it, offsetsKnown whether its offsets are the
    // file's own, start the offset of its first byte.
    virtual bool nextFile(std::string &name, bool &offsetsKnown, std::uint64_t &start) = 0;
    // Up to size bytes of the file open now, 0 at its end. A log whose
    // file cannot be read on reports it and returns 0, broken() then
    // true: the whole lines read of it go out (a last line cut by the
    // failure does not), and the log goes on with its next file.
    virtual std::size_t read(char *buffer, std::size_t size) = 0;
    virtual bool broken() const { return false; }
  };

  // Makes records into the bytes they leave as, appending each record's to
  // what it holds; one a batch, on the thread that reads the batch.
  class Renderer {
   public:
    virtual ~Renderer() = default;
    virtual void render(const Record &record) = 0;
    // Every record's bytes since clear().
    virtual std::string_view rendered() const = 0;
    // Forgets them; the next batch is meant to hold about bytes, so room
    // far beyond that (a burst of records a long dump held back) may go.
    virtual void clear(std::size_t bytes) = 0;
  };
  using MakeRenderer = std::function<std::unique_ptr<Renderer>()>;
  // Where rendered records go, each record's bytes in a call, in order.
  class RenderedSink {
   public:
    virtual void rendered(std::string_view bytes) = 0;

   protected:
    ~RenderedSink() = default;
  };

  // readers: how many threads read the logs ahead of the merge; 0 reads
  // them on the calling thread as the merge needs their records.
  MergedRecords(const Filters &filters, Sink &out, unsigned readers = 0);
  // The records made into bytes by renderers that make makes.
  MergedRecords(const Filters &filters, RenderedSink &out, MakeRenderer make, unsigned readers = 0);
  ~MergedRecords();
  MergedRecords(const MergedRecords &) = delete;
  MergedRecords &operator=(const MergedRecords &) = delete;

  // A log, whose records name host (empty for none).
  void add(std::unique_ptr<Log> log, std::string host);
  // Reads every log to its end, putting the records out in order.
  void run();
  // Lines that were not the library's whole lines, in all the logs.
  std::uint64_t problems() const { return problems_; }

 private:
  struct Stream;
  struct Shared;
  std::size_t batchSize() const;
  std::size_t batchBytes() const;
  std::size_t mostReady() const;
  struct Batch;
  std::unique_ptr<Batch> newBatch() const;
  // Queues stream for a reading thread if it wants another batch and is
  // neither read nor queued; first puts it before the others.
  void want(Shared &shared, Stream &stream, bool first) const;
  // A reading thread's work: a batch at a time of whichever log wants one.
  void readOn(Shared &shared);
  // The stream's next batch to merge from: false when it has no more.
  bool nextBatch(Stream &stream, Shared *shared);

  const Filters &filters_;
  Sink *out_ = nullptr;
  RenderedSink *rendered_ = nullptr;
  MakeRenderer makeRenderer_;
  unsigned readers_;
  std::vector<std::unique_ptr<Stream>> streams_;
  std::uint64_t problems_ = 0;
};

}  // namespace errorlog::logread
