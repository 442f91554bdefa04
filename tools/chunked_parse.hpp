// errorlog tool: parse of a file read to its end, its parts read on several
// threads at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "input.hpp"
#include "json_line.hpp"
#include "logread/filters.hpp"
#include "logread/line_splitter.hpp"
#include "logread/reader.hpp"
#include "record_format.hpp"

namespace errorlog::tool {

// Writes the lines of a file's records, in any of parse's formats, exactly
// as one Reader into that format's writer would, but reads the file in
// chunks of whole lines on several threads.
//
// A reader carries nothing from one line to the next but the dumps it
// holds open, the records waiting behind them and its line count. So each
// chunk is read on a worker by a reader of its own, started at the chunk's
// first line (the line feeds before it are counted as the chunk is made);
// its objects stand if the reader before it held nothing at the chunk's
// start (Reader::settled). Where it did, a dump being open across the
// boundary, the reader before carries on into the chunk, on the writing
// thread, but only until the worker's reader would hold exactly what it
// holds (Reader::sameAsFromMark: the dumps from before the chunk are
// closed, and what is still held came after their last line): from there
// on the two read alike, and the worker's objects stand. So however its
// writers interleave their dumps, a log is read on the workers but for
// the lines after each chunk's start that the dumps open across it last.
//
// That joining of the chunks is a thread of its own, and the writing of
// their objects another, so that the writes do not wait for the reading
// that joins the next chunk.
//
// Only for input whose reads never wait (a regular file): objects leave a
// chunk at a time.
class ChunkedParse {
 public:
  ChunkedParse(std::FILE *stream, unsigned workers, RecordFormat format);
  ~ChunkedParse();
  ChunkedParse(const ChunkedParse &) = delete;
  ChunkedParse &operator=(const ChunkedParse &) = delete;

  // The workers this machine has room for beside the reading and the
  // writing threads.
  static unsigned workersForThisMachine();

  // Reads input from offset start (the file's offset of its first byte) to
  // its end, the records named file (empty for none), and returns the
  // problems found (Reader::problems). A read that fails throws its
  // Failure once the objects of what was read before are written; output
  // that cannot be written throws a Failure.
  std::uint64_t read(Input &input, std::uint64_t start, const logread::Filters &filters, const std::string &file,
                     std::string_view host = {});

 private:
  // A chunk is at most kChunk bytes and kChunkLines lines: its objects
  // are then about twice its size, but lines of a few bytes make objects
  // of tens of times theirs.
  static constexpr std::size_t kChunk = 512 << 10;
  static constexpr std::uint64_t kChunkLines = 16384;
  static constexpr unsigned kMaxWorkers = 6;
  // What a chunk's reader may take: kWorkerObjects of objects (past that,
  // the joining thread reads the rest of the chunk), kWorkerRoom for its
  // open dumps and the records waiting for them (Reader::dumpRoomBytes,
  // looked at every kRoomCheckLines lines; past that, it reads the whole
  // chunk). A log of a few writers dumping at once needs about 1 MB of
  // room; one of dozens, ten times that.
  static constexpr std::size_t kWorkerObjects = 2 << 20;
  static constexpr std::size_t kWorkerRoom = 2 << 20;
  static constexpr std::uint64_t kRoomCheckLines = 256;

  // How a chunk ends.
  enum class End : std::uint8_t {
    more,    // more chunks follow
    input,   // the input ends after it: its last line may lack a line feed
    broken,  // a read failed after it: its open dumps close, its rest is dropped
  };

  // One reader over lines, with the objects it has made since they were
  // last handed on: its format's writer puts them in block.
  struct Context {
    explicit Context(RecordFormat format) : objects(makeRecordWriter(format, block)) {}
    JsonLine block;
    std::unique_ptr<logread::Sink> objects;
    logread::LineSplitter lines;
    std::unique_ptr<logread::Reader> reader;
    // What the reader was made for.
    const logread::Filters *readerFilters = nullptr;
    std::string readerFile;

    void start(const logread::Filters &filters, const std::string &file, std::string_view host, std::uint64_t offset,
               std::uint64_t line);
    // The lines of bytes read, each told to watch, until it says to stop:
    // the line it stopped after, or 0, the lines after it left in lines.
    // The bytes must last until end().
    std::uint64_t feed(const char *bytes, std::size_t size, logread::Reader::LineWatch &watch);
    void end(End end);
  };

  // Where a worker's reader of a chunk stood after a line and the lines
  // after it up to the next point: its objects so far size bytes long, its
  // problems so far problems, and whether it held nothing.
  struct Point {
    std::uint64_t line;
    std::size_t size;
    std::uint64_t problems;
    bool settled;
  };
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};

  enum class State : std::uint8_t { free, filled, read, joined };
  struct Chunk {
    State state = State::free;
    std::unique_ptr<char[]> bytes{new char[kChunk]};
    std::size_t size = 0;
    std::uint64_t offset = 0;      // of its first byte in the file
    std::uint64_t lineBefore = 0;  // the lines of the file before it
    End end = End::more;
    bool cutInLine = false;  // no line feed in the whole chunk: it ends inside a line
    std::unique_ptr<Context> context;  // the worker's reading of it
    bool settledAfter = false;         // its reader held nothing at its end
    // Its reader stopped after this line, its objects past kWorkerObjects
    // (kNever: it read to the end); or it gave up on the chunk, its room
    // past kWorkerRoom, and the carried reader reads it all.
    std::uint64_t readTo = kNever;
    bool readWhole = false;
    // Where its reader stood after each line, a point where that changed.
    std::vector<Point> points;
    std::uint64_t givenUpAt = kNever;  // the line at which its reader first gave up on a dump
    const Point &pointAt(std::uint64_t line) const;
    // Once joined, what the writing thread writes of it: the carried
    // reader's objects made in it, then, when ownStands, those of its own
    // reader from ownFrom on.
    JsonLine carriedObjects{kCarriedRoom};
    bool ownStands = false;
    std::size_t ownFrom = 0;
  };
  // The carried reader's room in a chunk before it spills: each spill
  // waits for the writing to catch up, so a room that the few hundred
  // lines it reads before a hand-over mostly fit in keeps the joining
  // going (in a log of dumps, at 64 KiB nine chunks of ten spilled, at
  // 512 KiB one of seventeen).
  static constexpr std::size_t kCarriedRoom = 512 << 10;

  // A burst of the carried reader's objects (the records a dump given up
  // on held back) is written at once, on the joining thread, once the
  // chunks before have been: its room stays that of a chunk's share.
  struct WriteNow final : JsonLine::Spill {
    explicit WriteNow(ChunkedParse &parse) : parse(parse) {}
    void spill(std::string_view objects) override;
    ChunkedParse &parse;
  };

  Chunk &chunk(std::uint64_t number) { return *chunks_[number % chunks_.size()]; }
  Chunk &acquire(std::uint64_t number);
  void submit(Chunk &filled, std::uint64_t lines);
  void work();
  void join();
  void writeOut();
  void write(std::string_view objects);
  // The carried reader's objects so far go with chunk, to be written.
  void handOffCarried(Chunk &chunk);
  void carryOn(Chunk &chunk);
  // Once the chunks before it are written: writes what chunk holds, and
  // the carried reader (the chunk's own, stopped at readTo) reads the rest
  // of it, its objects spilling as they come.
  void readRest(Chunk &chunk);
  void waitForEarlierChunks();
  [[noreturn]] void throwWriteFailure() const;

  std::FILE *const stream_;
  const RecordFormat format_;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::unique_ptr<Context> carried_;  // the joining thread's reader across chunks
  WriteNow writeNow_{*this};

  std::mutex mutex_;
  // Each waits for one kind of news: a chunk to read, a chunk read or
  // written (the joining thread), a chunk joined (the writing thread), a
  // chunk free or everything written (the reading thread).
  std::condition_variable toWorkers_;
  std::condition_variable toJoiner_;
  std::condition_variable toWriter_;
  std::condition_variable toReader_;
  // Chunk numbers: chunks made so far, the next a worker takes, the next to
  // be joined and the next to be written.
  std::uint64_t submitted_ = 0;
  std::uint64_t toWork_ = 0;
  std::uint64_t toJoin_ = 0;
  std::uint64_t toWrite_ = 0;
  // The read in progress: its file's offset and lines so far, filters and
  // name, and the problems its chunks have found.
  std::uint64_t offset_ = 0;
  std::uint64_t lines_ = 0;
  const logread::Filters *filters_ = nullptr;
  const std::string *file_ = nullptr;
  std::string_view host_;
  std::uint64_t problems_ = 0;
  // carried_ holds a reader going on into the next chunk (the joining
  // thread's alone).
  bool carrying_ = false;
  std::uint64_t carriedCounted_ = 0;  // of its problems, those in problems_
  bool failed_ = false;
  int error_ = 0;  // why output could not be written
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace errorlog::tool
