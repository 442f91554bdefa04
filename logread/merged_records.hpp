// logread: the records of several logs put out in the order of their
// times, each log's own order kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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
// Each log holds a small block of its input and the records read from it
// and not yet put out, so memory grows with the number of logs, not with
// their sizes: a few hundred kilobytes a log.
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

  MergedRecords(const Filters &filters, Sink &out);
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
  // Reads on in stream until a record of it waits or it has ended.
  void fill(Stream &stream);

  const Filters &filters_;
  Sink &out_;
  std::vector<std::unique_ptr<Stream>> streams_;
  std::uint64_t problems_ = 0;
};

}  // namespace errorlog::logread
