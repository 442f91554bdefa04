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

// The line feeds in bytes: the lines a reader counts in them.
std::uint64_t lineFeeds(const char *bytes, std::size_t size) {
  std::uint64_t count = 0;
  const char *const end = bytes + size;
  while (const void *found = std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes))) {
    ++count;
    bytes = static_cast<const char *>(found) + 1;
  }
  return count;
}

// Where the last line feed of bytes is, or null.
const char *lastLineFeed(const char *bytes, std::size_t size) {
  for (const char *at = bytes + size; at != bytes;) {
    if (*--at == '\n') return at;
  }
  return nullptr;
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

namespace {

// Copies bytes into lines a piece at a time, as much as it has room for but
// at most piece bytes, and has readPiece read each piece's lines; stops
// early at the line readPiece returns (0: none).
template <typename ReadPiece>
std::uint64_t feedPieces(logread::LineSplitter &lines, const char *bytes, std::size_t size, std::size_t piece,
                         ReadPiece readPiece) {
  while (size > 0) {
    std::size_t room = 0;
    char *to = lines.room(room);
    const std::size_t n = std::min({room, size, piece});
    std::memcpy(to, bytes, n);
    lines.added(n);
    if (const std::uint64_t line = readPiece()) return line;
    bytes += n;
    size -= n;
  }
  return 0;
}

}  // namespace

std::uint64_t ChunkedParse::Context::feed(const char *bytes, std::size_t size, logread::Reader::LineWatch &watch,
                                          std::size_t piece) {
  return feedPieces(lines, bytes, size, piece, [&] { return reader->lines(lines, watch); });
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
  // One chunk being made, one being joined or written, and one for each
  // worker: more would only hold memory while the writing catches up.
  for (unsigned i = 0; i < workers + 2; ++i) chunks_.push_back(std::make_unique<Chunk>());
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
  // objects; on a machine of two processors one worker shares them. Each
  // worker keeps a chunk, its objects and a reader's room (about 5 MB in
  // a log of dumps): six keep a parse within 64 MB.
  const unsigned processors = processorsForThisProcess();
  return processors <= 3 ? 1 : std::min(processors - 2, kMaxWorkers);
}

void ChunkedParse::throwWriteFailure() const {
  throw Failure{kExitFailure, "cannot write to standard output: " + std::string(std::strerror(error_))};
}

ChunkedParse::Chunk &ChunkedParse::acquire(std::uint64_t number) {
  Chunk &taken = chunk(number);
  std::unique_lock lock(mutex_);
  // A chunk whose reader ended holding open dumps holds their records and
  // the attacher's reckoning, up to the attacher's own bound: while there
  // is one, only a couple of chunks are read ahead, so that memory stays
  // within a few such bounds however the writers interleave their dumps.
  toReader_.wait(lock, [&] {
    return failed_ || (taken.state == State::free && (holding_ == 0 || submitted_ - toWrite_ < kAheadWhileHolding));
  });
  if (failed_) throwWriteFailure();
  return taken;
}

void ChunkedParse::submit(Chunk &filled) {
  filled.offset = offset_;
  filled.lineBefore = lines_;
  offset_ += filled.size;
  lines_ += lineFeeds(filled.bytes.get(), filled.size);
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
      submit(*current);
      std::unique_lock lock(mutex_);
      toReader_.wait(lock, [&] { return toWrite_ == submitted_; });
      if (failed_) throwWriteFailure();
      if (broken) throw *broken;
      return problems_;
    }
    // The chunk ends after its last line feed; the start of the line after
    // it goes on into the next.
    Chunk &next = acquire(number + 1);
    const char *const bytes = current->bytes.get();
    const char *const lineFeed = lastLineFeed(bytes, held);
    current->cutInLine = lineFeed == nullptr;
    current->size = lineFeed == nullptr ? held : static_cast<std::size_t>(lineFeed + 1 - bytes);
    current->end = End::more;
    held -= current->size;
    std::memcpy(next.bytes.get(), bytes + current->size, held);
    submit(*current);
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
    // Where the reader stands after each line, kept where that changed.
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
        return false;
      }
    } watch(taken, context);
    context.feed(taken.bytes.get(), taken.size, watch);
    context.end(taken.end);
    taken.settledAfter = !taken.cutInLine && context.reader->settled();
    lock.lock();
    if (!taken.settledAfter) ++holding_;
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

void ChunkedParse::WriteNow::spill(std::string_view objects) {
  {
    std::unique_lock lock(parse.mutex_);
    parse.toJoiner_.wait(lock, [&] { return parse.toWrite_ == parse.toJoin_; });
  }
  parse.write(objects);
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
    if (!carrying) {
      // The chunk's reader started where the reader before held nothing:
      // its objects are the file's.
      taken.ownStands = true;
      problems_ += taken.context->reader->problems();
      if (taken.end == End::more && !taken.settledAfter) {
        // Its reader goes on into the next chunk.
        carryOn(taken);
        carrying = true;
      }
    } else {
      // The carried reader reads until the chunk's reader, after the same
      // line, holds what it holds: both nothing, or, the chunk's having
      // given up on nothing so far, the same dumps and records.
      struct Meet final : logread::Reader::LineWatch {
        const Chunk &chunk;
        const logread::Reader &reader;
        Meet(const Chunk &chunk, const logread::Reader &reader) : chunk(chunk), reader(reader) {}
        bool stopAfter(std::uint64_t line) override {
          if (line < chunk.givenUpAt && reader.sameAsFromMark()) return true;
          return reader.settled() && chunk.pointAt(line).settled;
        }
      } meet(taken, *carried_->reader);
      carried_->reader->markFrom();
      // In small pieces: it mostly meets the chunk's reader within a few
      // hundred lines, and copies no more of the chunk than that.
      const std::uint64_t met = carried_->feed(taken.bytes.get(), taken.size, meet, 64 << 10);
      if (met != 0) {
        // From line met on the two read alike: the worker's objects from
        // there on stand, and its reader goes on.
        handOffCarried(taken);
        problems_ += carried_->reader->problems() - carriedCounted_;
        const Point &from = taken.pointAt(met);
        taken.ownStands = true;
        taken.ownFrom = from.size;
        problems_ += taken.context->reader->problems() - from.problems;
        carrying = taken.end == End::more && !taken.settledAfter;
        if (carrying) carryOn(taken);
      } else {
        // It read the whole chunk.
        carried_->end(taken.end);
        handOffCarried(taken);
        if (taken.end != End::more || (!taken.cutInLine && carried_->reader->settled())) {
          problems_ += carried_->reader->problems() - carriedCounted_;
          carrying = false;
        }
      }
    }
    // What the chunk's reader held is done with, unless it carries on.
    if (taken.context && taken.context->reader) taken.context->reader->reset();
    if (!carrying && carried_->reader) carried_->reader->reset();
    lock.lock();
    if (!taken.settledAfter) --holding_;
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
