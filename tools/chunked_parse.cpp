// errorlog tool: parse of a file read to its end, its parts read on several
// threads at once.
#include "chunked_parse.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "report.hpp"
#include "system.hpp"

namespace errorlog::tool {

namespace {

// Where a chunk of bytes ends: after its last line feed, or after its
// most-th, whichever comes first; at its end when it has no line feed (or
// when it is the input's last). Counts the line feeds up to there.
struct ChunkEnd {
  std::size_t size;
  std::uint64_t lines;
};
ChunkEnd chunkEnd(const char *bytes, std::size_t size, std::uint64_t most, bool last) {
  std::uint64_t count = 0;
  const char *at = bytes;
  const char *const end = bytes + size;
  const char *after = bytes;  // past the last line feed found
  while (count < most) {
    const void *found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    ++count;
    at = after = static_cast<const char *>(found) + 1;
  }
  if (count == most || (!last && after != bytes)) return {static_cast<std::size_t>(after - bytes), count};
  return {size, count};
}

}  // namespace

void ChunkedParse::Context::start(const logread::Filters &filters, const std::string &file, std::string_view host,
                                  std::uint64_t offset, std::uint64_t line) {
  // A reader of the same input is used again, as new: a new one for each
  // chunk would allocate its queue and its dumps' room each time.
  if (reader && readerFilters == &filters && readerFile == file) {
    reader->reset();
  } else {
    reader = std::make_unique<logread::Reader>(filters, file, true, *objects);
    readerFilters = &filters;
    readerFile = file;
  }
  reader->setHost(host);
  reader->startAfter(line);
  lines.reset(offset);
}

std::uint64_t ChunkedParse::Context::feed(const char *bytes, std::size_t size, logread::Reader::LineWatch &watch) {
  // Read where they are: a chunk ends after a line feed, or inside a line
  // too long to keep, so nothing of one is left to join the next.
  lines.view(bytes, size);
  return reader->lines(lines, watch);
}

void ChunkedParse::Context::end(End end) {
  if (end == End::more) return;
  logread::SourceLine line;
  if (end == End::input && lines.rest(line)) reader->line(line);
  reader->closeDumps();
}

ChunkedParse::ChunkedParse(std::FILE *stream, unsigned workers, RecordFormat format)
    : stream_(stream), format_(format) {
  workers = std::max(workers, 1u);
  // Two for each worker: chunks are joined in order, so while one waits
  // for a worker that was slow (a burst of dumps, a preempted thread) the
  // others go on to the next. More only help while memory is cheap: each
  // takes up to about 5 MB (kChunk, kWorkerObjects and kWorkerRoom).
  for (unsigned i = 0; i < std::max(2 * workers, 3u); ++i) chunks_.push_back(std::make_unique<Chunk>());
  carried_ = std::make_unique<Context>(format_);
  carried_->block.setSpill(&writeNow_);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  threads_.emplace_back([this] { join(); });
  threads_.emplace_back([this] { writeOut(); });
}

ChunkedParse::~ChunkedParse() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  toWorkers_.notify_all();
  toJoiner_.notify_all();
  toWriter_.notify_all();
  for (std::thread &thread : threads_) thread.join();
}

unsigned ChunkedParse::workersForThisMachine() {
  // Beside the thread that reads the file and the one that writes the
  // objects; on a machine of two processors one worker shares them. Six
  // workers' chunks keep a parse within 64 MB.
  const unsigned processors = processorsForThisProcess();
  return processors <= 3 ? 1 : std::min(processors - 2, kMaxWorkers);
}

void ChunkedParse::throwWriteFailure() const {
  throw Failure{kExitFailure, "cannot write to standard output: " + std::string(std::strerror(error_))};
}

ChunkedParse::Chunk &ChunkedParse::acquire(std::uint64_t number) {
  Chunk &taken = chunk(number);
  std::unique_lock lock(mutex_);
  toReader_.wait(lock, [&] { return failed_ || taken.state == State::free; });
  if (failed_) throwWriteFailure();
  return taken;
}

void ChunkedParse::submit(Chunk &filled, std::uint64_t lines) {
  filled.offset = offset_;
  filled.lineBefore = lines_;
  offset_ += filled.size;
  lines_ += lines;
  {
    const std::lock_guard lock(mutex_);
    filled.state = State::filled;
    ++submitted_;
  }
  toWorkers_.notify_one();
}

std::uint64_t ChunkedParse::read(Input &input, std::uint64_t start, const logread::Filters &filters,
                                 const std::string &file, std::string_view host) {
  offset_ = start;
  lines_ = 0;
  filters_ = &filters;
  file_ = &file;
  host_ = host;
  problems_ = 0;
  std::uint64_t number = submitted_;
  Chunk *current = &acquire(number);
  std::size_t held = 0;
  for (;;) {
    End end = End::more;
    std::optional<Failure> broken;
    try {
      while (held < kChunk) {
        const std::size_t n = input.read(current->bytes.get() + held, kChunk - held);
        if (n == 0) {
          end = End::input;
          break;
        }
        held += n;
      }
    } catch (const Failure &failure) {
      if (failure.status != kExitUsage) throw;
      end = End::broken;
      broken = failure;
    }
    if (end != End::more) {
      current->size = held;
      current->end = end;
      current->cutInLine = false;
      submit(*current, chunkEnd(current->bytes.get(), held, ~std::uint64_t{0}, true).lines);
      std::unique_lock lock(mutex_);
      toReader_.wait(lock, [&] { return toWrite_ == submitted_; });
      if (failed_) throwWriteFailure();
      if (broken) throw *broken;
      return problems_;
    }
    // The chunk ends after a line feed; the start of the line after it, or
    // the lines past kChunkLines, go on into the next.
    Chunk &next = acquire(number + 1);
    const char *const bytes = current->bytes.get();
    const ChunkEnd cut = chunkEnd(bytes, held, kChunkLines, false);
    current->cutInLine = cut.lines == 0;
    current->size = cut.size;
    current->end = End::more;
    held -= current->size;
    std::memcpy(next.bytes.get(), bytes + current->size, held);
    submit(*current, cut.lines);
    ++number;
    current = &next;
  }
}

void ChunkedParse::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    toWorkers_.wait(lock, [&] { return stopping_ || toWork_ < submitted_; });
    if (stopping_) return;
    Chunk &taken = chunk(toWork_++);
    lock.unlock();
    if (!taken.context) taken.context = std::make_unique<Context>(format_);
    Context &context = *taken.context;
    context.start(*filters_, *file_, host_, taken.offset, taken.lineBefore);
    taken.points.assign(1, Point{taken.lineBefore, 0, 0, true});
    taken.givenUpAt = kNever;
    taken.readTo = kNever;
    taken.readWhole = false;
    // Where the reader stands after each line, kept where that changed,
    // and whether it has taken more than its share.
    struct Watch final : logread::Reader::LineWatch {
      Chunk &chunk;
      Context &context;
      Watch(Chunk &chunk, Context &context) : chunk(chunk), context(context) {}
      bool stopAfter(std::uint64_t line) override {
        const logread::Reader &reader = *context.reader;
        const Point now{line, context.block.kept().size(), reader.problems(), reader.settled()};
        const Point &last = chunk.points.back();
        if (now.size != last.size || now.problems != last.problems || now.settled != last.settled) {
          chunk.points.push_back(now);
        }
        if (chunk.givenUpAt == kNever && reader.givenUp() != 0) chunk.givenUpAt = line;
        // The room grows by a line's worth a line: it is looked at now and
        // then, the objects (a number kept at hand) every line.
        if (line % kRoomCheckLines == 0 && !now.settled && reader.dumpRoomBytes() > kWorkerRoom) {
          chunk.readWhole = true;
          return true;
        }
        return now.size > kWorkerObjects;
      }
    } watch(taken, context);
    const std::uint64_t stopped = context.feed(taken.bytes.get(), taken.size, watch);
    if (taken.readWhole) {
      // Its open dumps took more than a worker's share: so many writers
      // dump at once that the carried reader would not meet this one soon,
      // if at all. It reads the chunk alone; what this one made and holds
      // is let go at once.
      context.reader->reset();
      context.block.clear();
    } else if (stopped != 0) {
      // Its objects took more than a worker's share (lines of a few bytes,
      // or of bytes escaped six to one): the joining thread reads the rest,
      // writing as it goes.
      taken.readTo = stopped;
    } else {
      context.end(taken.end);
    }
    taken.settledAfter = stopped == 0 && !taken.cutInLine && context.reader->settled();
    lock.lock();
    taken.state = State::read;
    toJoiner_.notify_one();
  }
}

const ChunkedParse::Point &ChunkedParse::Chunk::pointAt(std::uint64_t line) const {
  // The last point at or before line; the first is the chunk's start.
  const auto after = std::upper_bound(points.begin(), points.end(), line,
                                      [](std::uint64_t value, const Point &point) { return value < point.line; });
  return *(after - 1);
}

void ChunkedParse::write(std::string_view objects) {
  if (objects.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    if (failed_) return;
  }
  if (std::fwrite(objects.data(), 1, objects.size(), stream_) == objects.size()) return;
  const int error = errno != 0 ? errno : EIO;
  // Reported once, by the reading thread: main would report the stream's
  // error again.
  std::clearerr(stream_);
  const std::lock_guard lock(mutex_);
  failed_ = true;
  error_ = error;
}

void ChunkedParse::waitForEarlierChunks() {
  std::unique_lock lock(mutex_);
  toJoiner_.wait(lock, [&] { return toWrite_ == toJoin_; });
}

void ChunkedParse::WriteNow::spill(std::string_view objects) {
  parse.waitForEarlierChunks();
  parse.write(objects);
}

void ChunkedParse::readRest(Chunk &taken) {
  // What the chunk holds so far is written first, so that the carried
  // reader's objects may spill after it.
  waitForEarlierChunks();
  write(taken.carriedObjects.kept());
  taken.carriedObjects.clear();
  if (taken.ownStands) write(taken.context->block.kept().substr(taken.ownFrom));
  taken.ownStands = false;
  carried_->reader->lines(carried_->lines);
  carried_->end(taken.end);
  handOffCarried(taken);
}

void ChunkedParse::handOffCarried(Chunk &taken) {
  // The chunk's room was emptied when it was last written.
  carried_->block.swapKept(taken.carriedObjects);
}

// The chunk's context becomes the one that carries on across chunks, on
// this thread. Its objects so far stay with the chunk, to be written; it
// goes on in the room of the context it takes the place of, whose objects
// were handed on before.
void ChunkedParse::carryOn(Chunk &taken) {
  std::swap(carried_, taken.context);
  carried_->block.swapKept(taken.context->block);
  taken.context->block.setSpill(nullptr);
  carried_->block.setSpill(&writeNow_);
  carriedCounted_ = carried_->reader->problems();
}

void ChunkedParse::join() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto ready = [&] { return toJoin_ < submitted_ && chunk(toJoin_).state == State::read; };
    toJoiner_.wait(lock, [&] { return stopping_ || ready(); });
    if (!ready()) return;
    Chunk &taken = chunk(toJoin_);
    bool carrying = carrying_;
    lock.unlock();
    taken.ownStands = false;
    taken.ownFrom = 0;
    if (!carrying && taken.readWhole) {
      // The carried reader reads it from its start, as the chunk's would.
      carried_->start(*filters_, *file_, host_, taken.offset, taken.lineBefore);
      carriedCounted_ = carried_->reader->problems();
      carrying = true;
    }
    // Whether the carried reader, having read to the chunk's end, stops
    // there; its problems are then counted.
    const auto carriedStops = [&] {
      if (taken.end == End::more && (taken.cutInLine || !carried_->reader->settled())) return false;
      problems_ += carried_->reader->problems() - carriedCounted_;
      return true;
    };
    if (!carrying) {
      // The chunk's reader started where the reader before held nothing:
      // its objects are the file's.
      taken.ownStands = true;
      problems_ += taken.context->reader->problems();
    } else {
      // The carried reader reads until the chunk's reader, after the same
      // line, holds what it holds: both nothing, or, the chunk's having
      // given up on nothing so far, the same dumps and records.
      struct Meet final : logread::Reader::LineWatch {
        const Chunk &chunk;
        const logread::Reader &reader;
        Meet(const Chunk &chunk, const logread::Reader &reader) : chunk(chunk), reader(reader) {}
        bool stopAfter(std::uint64_t line) override {
          if (chunk.readWhole || line > chunk.readTo) return false;
          if (line < chunk.givenUpAt && reader.sameAsFromMark()) return true;
          return reader.settled() && chunk.pointAt(line).settled;
        }
      } meet(taken, *carried_->reader);
      carried_->reader->markFrom();
      const std::uint64_t met = carried_->feed(taken.bytes.get(), taken.size, meet);
      if (met != 0) {
        // From line met on the two read alike: the worker's objects from
        // there on stand, and its reader goes on.
        handOffCarried(taken);
        problems_ += carried_->reader->problems() - carriedCounted_;
        const Point &from = taken.pointAt(met);
        taken.ownStands = true;
        taken.ownFrom = from.size;
        problems_ += taken.context->reader->problems() - from.problems;
          carrying = false;
      } else {
        // It read the whole chunk.
        carried_->end(taken.end);
        handOffCarried(taken);
        if (carriedStops()) carrying = false;
      }
    }
    // Where its objects stand, the chunk's reader goes on as the carried
    // one when it stopped early or ended holding dumps.
    if (taken.ownStands && (taken.readTo != kNever || (taken.end == End::more && !taken.settledAfter))) {
      carryOn(taken);
      carrying = true;
      if (taken.readTo != kNever) {
        readRest(taken);
        if (carriedStops()) carrying = false;
      }
    }
    // What the carried reader held is done with once it stops. The reader
    // left in the chunk is reset by the worker that takes the chunk next,
    // off this thread, which every chunk waits for: it holds about what a
    // chunk's reader held where the two met, no more than a worker's share.
    if (!carrying && carried_->reader) carried_->reader->reset();
    lock.lock();
    carrying_ = carrying;
    taken.state = State::joined;
    ++toJoin_;
    toWriter_.notify_one();
  }
}

void ChunkedParse::writeOut() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto ready = [&] { return toWrite_ < toJoin_ && chunk(toWrite_).state == State::joined; };
    toWriter_.wait(lock, [&] { return stopping_ || ready(); });
    if (!ready()) return;
    Chunk &taken = chunk(toWrite_);
    lock.unlock();
    write(taken.carriedObjects.kept());
    // The carried reader's objects of a chunk it read alone are a chunk's
    // worth: that room is not kept.
    taken.carriedObjects.clearAndShrink(4 * kCarriedRoom, kCarriedRoom);
    if (taken.ownStands) write(taken.context->block.kept().substr(taken.ownFrom));
    taken.context->block.clear();
    lock.lock();
    taken.state = State::free;
    ++toWrite_;
    toReader_.notify_one();
    toJoiner_.notify_one();
  }
}

}  // namespace errorlog::tool
