// logread: dump lines joined to their data headers.
#include "dump_attacher.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dump_worlds.hpp"
#include "line_format.hpp"
#include "stored_record.hpp"

// Paths few lines take, kept apart from the common ones so that those
// save no registers they do not use.
#if defined(_MSC_VER)
#define LOGREAD_RARE __declspec(noinline)
#else
#define LOGREAD_RARE __attribute__((noinline))
#endif

namespace errorlog::logread {

namespace {

using HeaderId = DumpWorlds::HeaderId;
constexpr std::uint64_t kNoSlot = ~std::uint64_t{0};
// The queue keeps the room of this many slots once it is empty again.
constexpr std::size_t kKeptSlots = 1024;
// Ghosts: headers given up on that still take the lines that may be
// theirs. They last until their writer logs again, or this many lines
// pass without one; no more than this many are kept (the oldest ends), so
// that with the open headers they fit in one group.
constexpr std::uint64_t kMaxGhostWait = 16 * DumpAttacher::kMaxWait;
constexpr std::size_t kMaxGhosts = DumpWorlds::kMaxEntangled - DumpAttacher::kMaxOpen;

// Puts line into the sorted lines unless it is there: a header's ghosts at
// several offsets are one header. The lists are a few long.
void insertOnce(std::vector<std::uint64_t> &lines, std::uint64_t line) {
  auto at = lines.end();
  while (at != lines.begin() && *(at - 1) > line) --at;
  if (at != lines.begin() && *(at - 1) == line) return;
  if (at == lines.end()) {
    lines.push_back(line);
  } else {
    lines.insert(at, line);
  }
}

// A writer told apart at a glance: the lengths of its pid and tid and the
// last digit of its tid, compared before the texts, since every message
// line is compared with every open header.
std::uint64_t writerTag(std::string_view pid, std::string_view tid) {
  const std::uint64_t last = tid.empty() ? 0 : static_cast<unsigned char>(tid.back());
  return (std::uint64_t{pid.size()} & 0xffffff) << 40 | (std::uint64_t{tid.size()} & 0xffffff) << 16 | last;
}

}  // namespace

struct DumpAttacher::Impl final : DumpWorlds::Listener {
  // A place in the queue of records in the order of their lines: a record
  // that had to wait, a data header, or a dump line whose header is not
  // known yet.
  enum class What : std::uint8_t { record, header, line };

  // A dump line whose header is not known yet, in fewer bytes than a
  // stored record: several writers dumping at once make many.
  struct DumpLine {
    std::uint64_t line = 0;
    std::uint64_t offset = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t file = 0;  // in files
    std::uint8_t count = 0;
    std::uint8_t bytes[line_format::kBytesPerDumpLine] = {};
    std::span<const std::uint8_t> data() const { return {bytes, count}; }
  };

  struct Slot {
    StoredRecord record;   // a record or a header
    DumpLine dump;         // a line
    std::vector<std::uint64_t> headers;  // a line's candidates, once undecidable
    DumpReason reason = DumpReason::ambiguous;
    std::size_t held = 0;  // what it counts against kMaxHeldBytes
    std::uint64_t line = 0;  // of the record or line
    What what = What::record;
    bool ready = false;
    bool shown = true;
    HeaderId header = 0;
  };

  // A line that might be a header's, which it does not get.
  struct Undecided {
    std::uint64_t first;
    std::uint64_t last;
    std::uint64_t line;
  };

  struct Header {
    std::uint64_t seq = kNoSlot;  // its slot; none when it is not shown
    std::uint64_t line = 0;
    std::uint64_t writer = 0;  // writerTag of pid and tid
    std::string pid, tid;
    std::uint64_t length = 0;
    std::uint64_t lastSerial = 0;  // the header's, or the last line that fitted it
    std::uint64_t end = 0;         // past the last byte that came or might have
    std::vector<Undecided> undecided;
    bool finished = false;         // its record is complete: it owns no more lines
  };

  explicit Impl(Sink &sink) : out(sink), worlds(*this) { ring.resize(16); }

  // The queue.

  Slot &slot(std::uint64_t seq) { return ring[seq & mask]; }

  Slot &push(What what, bool shown, std::uint64_t line) {
    if (tail == head) files.clear();
    if (tail - head > mask) grow();
    Slot &added = slot(tail++);
    added.line = line;
    added.what = what;
    added.ready = false;
    added.shown = shown;
    added.held = 0;
    return added;
  }

  void grow();

  // What a slot holds, counted again after it changed.
  void recount(Slot &s) {
    held -= s.held;
    s.held = s.what == What::line ? sizeof(DumpLine) + s.headers.size() * sizeof(std::uint64_t) : s.record.heldBytes();
    held += s.held;
  }

  void hold(const Record &record) {
    Slot &added = push(What::record, true, record.line);
    added.record.store(record);
    added.ready = true;
    added.held = added.record.heldBytes();
    held += added.held;
  }

  void put(const Record &record) {
    if (tail == head) {
      out.record(record);
    } else {
      hold(record);
    }
  }

  // A slot the worlds settled. The front may be ready now: the next sync
  // looks.
  void markReady(Slot &s) {
    s.ready = true;
    mayDrain = true;
  }

  bool headReady() { return head < tail && slot(head).ready; }

  // Whether the last call left work for sync(): records to put out, or a
  // limit passed.
  bool needsSettling() const { return mayDrain || overHeld() || tooManyGhosts(); }

  // What sync() does when there is something to do, in this order.
  void settle();

  void drain() {
    while (head < tail && slot(head).ready) {
      Slot &front = slot(head);
      if (front.what == What::line) {
        if (front.shown) out.record(unattached(front));
      } else {
        if (front.shown) out.record(front.record.view());
        front.record.clear();
      }
      held -= front.held;
      front.held = 0;
      ++head;
    }
    // A queue that grew long once gives its room back when it empties.
    if (head == tail && ring.size() > kKeptSlots) {
      std::vector<Slot>(16).swap(ring);
      mask = ring.size() - 1;
      head = tail = 0;
    }
  }

  // The record of a dump line left out of every header, in one record
  // kept for them: only these fields are ever set in it.
  const Record &unattached(const Slot &s) {
    Record &record = unattachedRecord;
    record.kind = Kind::dump;
    record.line = s.dump.line;
    record.offset = s.dump.offset;
    record.file = files[s.dump.file];
    record.host = host;
    record.first = s.dump.first;
    record.last = s.dump.last;
    record.bytes = s.dump.data();
    record.reason = s.reason;
    record.headers = s.headers;
    return record;
  }

  // A record's file outlives the attacher: the same name is the same view.
  std::uint32_t fileIndex(std::string_view file) {
    if (files.empty() || files.back().data() != file.data() || files.back().size() != file.size()) {
      files.push_back(file);
    }
    return static_cast<std::uint32_t>(files.size() - 1);
  }

  bool overHeld() const { return tail - head > 1 && (tail - head - 1 > kMaxHeld || held > kMaxHeldBytes); }

  // Held back too long: what the front waits for is given up on, which
  // settles it and everything entangled with it.
  void yieldToHeld() {
    while (tail - head > 1 && (tail - head - 1 > kMaxHeld || held > kMaxHeldBytes)) {
      ++givenUp;
      const std::uint64_t front = head;
      Slot &s = slot(front);
      if (s.what == What::header) {
        worlds.ghost(s.header);
        worlds.settleWith(s.header);
      } else if (s.what == What::line) {
        worlds.settleWithLine(front);
      }
      drain();
      if (head == front) break;
    }
  }

  // What the worlds decide.

  void place(Header &header, std::uint64_t first, std::span<const std::uint8_t> bytes) {
    header.end = std::max(header.end, first + bytes.size());
    if (header.seq == kNoSlot || first >= kMaxKeptBytes) return;
    Slot &s = slot(header.seq);
    ByteBuffer &kept = s.record.bytes();
    const std::uint64_t room = std::min<std::uint64_t>(bytes.size(), kMaxKeptBytes - first);
    const auto at = static_cast<std::size_t>(first);
    const auto n = static_cast<std::size_t>(room);
    if (n == 0) return;
    if (kept.size() == at) {
      // The next bytes, as most lines are; a whole line's in one move.
      if (n == line_format::kBytesPerDumpLine) {
        std::memcpy(kept.room(line_format::kBytesPerDumpLine), bytes.data(), line_format::kBytesPerDumpLine);
        kept.added(line_format::kBytesPerDumpLine);
      } else {
        kept.append(bytes.data(), n);
      }
      s.held += n;
      held += n;
      return;
    }
    if (kept.size() < at + n) {
      kept.resize(at + n);
      recount(s);
    }
    std::memcpy(kept.data() + at, bytes.data(), n);
  }

  void attached(HeaderId id, std::uint64_t line) override {
    Slot &s = slot(line);
    if (headers[id].finished) {
      // A ghost's: no header's.
      s.headers.clear();
      s.reason = DumpReason::noHeader;
    } else {
      place(headers[id], s.dump.first, s.dump.data());
      s.shown = false;
    }
    markReady(s);
  }

  void undecidable(std::uint64_t line, std::span<const HeaderId> candidates) override {
    Slot &s = slot(line);
    s.headers.clear();
    bool live = false;
    for (const HeaderId id : candidates) {
      Header &header = headers[id];
      insertOnce(s.headers, header.line);
      if (header.finished) continue;
      live = true;
      header.undecided.push_back(Undecided{s.dump.first, s.dump.last, s.dump.line});
      header.end = std::max<std::uint64_t>(header.end, std::uint64_t{s.dump.last} + 1);
    }
    s.reason = DumpReason::ambiguous;
    if (!live && s.headers.size() <= 1) {
      s.reason = DumpReason::noHeader;
      s.headers.clear();
    }
    recount(s);
    markReady(s);
  }

  void finished(HeaderId id, bool whole) override {
    Header &header = headers[id];
    if (header.seq != kNoSlot) {
      Slot &s = slot(header.seq);
      Record &fields = s.record.fields();
      // Short in some world: which lines were its may be undecidable, but
      // not that some of its bytes may not have come.
      fields.truncated = !whole;
      fields.ambiguous = !header.undecided.empty();
      fields.bytesCut = header.end > kMaxKeptBytes;
      // An undecided range's bytes are zero, as far as they were read.
      s.record.bytes().resize(static_cast<std::size_t>(std::min<std::uint64_t>(header.end, kMaxKeptBytes)));
      if (!header.undecided.empty()) addRanges(header.undecided, s.record);
      recount(s);
      markReady(s);
    }
    header.finished = true;
    header.seq = kNoSlot;
    header.undecided.clear();
    if (header.undecided.capacity() > 256) std::vector<Undecided>().swap(header.undecided);
  }

  // The lines a header's bytes may be in, as ranges of the same offsets.
  // Lines are most often settled in the order they came, so are sorted.
  static void addRanges(std::vector<Undecided> &undecided, StoredRecord &record) {
    const auto before = [](const Undecided &a, const Undecided &b) {
      return a.first != b.first ? a.first < b.first : a.line < b.line;
    };
    if (!std::is_sorted(undecided.begin(), undecided.end(), before)) std::sort(undecided.begin(), undecided.end(), before);
    std::vector<std::uint64_t> &lines = record.lines();
    lines.clear();
    for (std::size_t i = 0; i < undecided.size();) {
      std::size_t j = i;
      for (; j < undecided.size() && undecided[j].first == undecided[i].first; ++j) lines.push_back(undecided[j].line);
      record.addRange(undecided[i].first, undecided[i].last, j - i);
      i = j;
    }
  }

  void released(HeaderId id) override { freeIds.push_back(id); }

  HeaderId ghostOf(HeaderId id) override {
    const HeaderId copy = newId();
    Header &ghost = headers[copy];
    const Header &of = headers[id];
    ghost.line = of.line;
    ghost.writer = of.writer;
    ghost.pid = of.pid;
    ghost.tid = of.tid;
    ghost.length = of.length;
    ghost.lastSerial = of.lastSerial;
    ghost.end = 0;
    ghost.seq = kNoSlot;
    ghost.finished = true;
    return copy;
  }

  // The lines.

  HeaderId newId() {
    if (!freeIds.empty()) {
      const HeaderId id = freeIds.back();
      freeIds.pop_back();
      return id;
    }
    headers.emplace_back();
    return static_cast<HeaderId>(headers.size() - 1);
  }

  void header(std::uint64_t serial, const Record &data, bool shown) {
    if (worlds.liveCount() >= kMaxOpen) {
      for (const HeaderId open : worlds.openHeaders()) {
        if (!worlds.isGhost(open)) {
          ++givenUp;
          worlds.ghost(open);
          break;
        }
      }
    }
    const HeaderId id = newId();
    Header &added = headers[id];
    added.line = data.line;
    added.writer = writerTag(data.pid, data.tid);
    added.pid.assign(data.pid);
    added.tid.assign(data.tid);
    added.length = data.lengthValue;
    added.lastSerial = serial;
    added.end = 0;
    added.finished = false;
    if (worlds.openHeaders().empty()) waitedUntil = serial + kMaxWait;
    waitedUntil = std::min(waitedUntil, serial + kMaxWait);
    added.seq = kNoSlot;
    if (shown) {
      Slot &s = push(What::header, true, data.line);
      s.record.store(data);
      s.header = id;
      recount(s);
      added.seq = tail - 1;
    }
    if (data.lengthValue == 0) {
      finished(id, true);
      released(id);
    } else {
      worlds.open(id, data.lengthValue);
    }
  }

  // The common line: the one header it can be takes it. False when that
  // is a ghost, which the other lines' way handles.
  bool attachSole(HeaderId sole, std::uint64_t serial, const Record &dump) {
    Header &header = headers[sole];
    if (header.finished) return false;
    header.lastSerial = serial;
    const std::size_t count = dump.bytes.size();
    const std::uint64_t end = std::uint64_t{dump.first} + count;
    if (end > header.end) header.end = end;
    if (header.seq != kNoSlot) {
      Slot &s = slot(header.seq);
      ByteBuffer &kept = s.record.bytes();
      if (kept.size() == dump.first && end <= kMaxKeptBytes) {
        // The next bytes, as most lines are; a whole line's in one move.
        if (count == line_format::kBytesPerDumpLine) {
          std::memcpy(kept.room(line_format::kBytesPerDumpLine), dump.bytes.data(), line_format::kBytesPerDumpLine);
          kept.added(line_format::kBytesPerDumpLine);
        } else {
          kept.append(dump.bytes.data(), count);
        }
        s.held += count;
        held += count;
      } else {
        place(header, dump.first, dump.bytes);
      }
    }
    worlds.take(sole, count);
    return true;
  }

  // Every other line: one soleFit() found no header for, or a ghost (sole).
  LOGREAD_RARE void dumpLine(std::uint64_t serial, const Record &dump, bool shown, HeaderId sole) {
    if (sole != DumpWorlds::kNoHeader) {
      if (marked) noteCandidates(dump.line, {&sole, 1});
      Header &header = headers[sole];
      header.lastSerial = serial;
      if (!header.finished) {
        place(header, dump.first, dump.bytes);
      } else if (shown) {
        put(dump);  // a ghost's line is no header's
      }
      worlds.take(sole, dump.bytes.size());
      return;
    }
    const DumpWorlds::Fit fit = worlds.openHeaders().empty()
                                    ? DumpWorlds::Fit::none
                                    : worlds.fit(dump.first, dump.last, dump.bytes.size());
    if (fit == DumpWorlds::Fit::none) {
      if (shown) put(dump);
      return;
    }
    for (const HeaderId id : worlds.candidates()) headers[id].lastSerial = serial;
    if (marked) noteCandidates(dump.line, worlds.candidates());
    if (fit == DumpWorlds::Fit::alone) {
      Header &header = headers[worlds.candidates().front()];
      if (!header.finished) {
        place(header, dump.first, dump.bytes);
      } else if (shown) {
        put(dump);  // a ghost's line is no header's
      }
      worlds.attachToAlone();
      return;
    }
    entangle(dump, shown);
  }

  // A line that may be one of several headers', waiting until the worlds
  // agree on it.
  void entangle(const Record &dump, bool shown) {
    Slot &s = push(What::line, shown, dump.line);
    s.dump.line = dump.line;
    s.dump.offset = dump.offset;
    s.dump.first = dump.first;
    s.dump.last = dump.last;
    s.dump.file = fileIndex(dump.file);
    host = dump.host;
    s.dump.count = static_cast<std::uint8_t>(dump.bytes.size());
    std::memcpy(s.dump.bytes, dump.bytes.data(), dump.bytes.size());
    s.headers.clear();
    s.reason = DumpReason::ambiguous;
    recount(s);
    worlds.entangle(tail - 1);
  }

  // Every line would look at every open header; the earliest serial one
  // may have waited too long at is kept instead, as a bound that only
  // grows: headers' lines move it on, and it is found again once passed.
  void closeWaiting(std::uint64_t serial) {
    if (serial <= waitedUntil) return;
    closing.clear();
    waitedUntil = ~std::uint64_t{0};
    for (const HeaderId id : worlds.openHeaders()) {
      const std::uint64_t wait = worlds.isGhost(id) ? kMaxGhostWait : kMaxWait;
      if (serial - headers[id].lastSerial > wait) {
        closing.push_back(id);
      } else {
        waitedUntil = std::min(waitedUntil, headers[id].lastSerial + wait);
      }
    }
    // A header that waited too long becomes a ghost; a ghost ends.
    for (const HeaderId id : closing) {
      if (worlds.isGhost(id)) {
        worlds.close(id);
      } else {
        worlds.ghost(id);
        waitedUntil = std::min(waitedUntil, headers[id].lastSerial + kMaxGhostWait);
      }
    }
  }

  bool tooManyGhosts() const { return worlds.openHeaders().size() - worlds.liveCount() > kMaxGhosts; }

  void limitGhosts() {
    while (tooManyGhosts()) {
      for (const HeaderId id : worlds.openHeaders()) {
        if (worlds.isGhost(id)) {
          ++givenUp;
          worlds.close(id);
          break;
        }
      }
    }
  }

  // Whether a header of the writer is open, at a glance: most message
  // lines close nothing.
  bool mayHaveOpen(std::uint64_t writer) const {
    for (const HeaderId id : worlds.openHeaders()) {
      if (headers[id].writer == writer) return true;
    }
    return false;
  }

  LOGREAD_RARE void closeWriter(std::string_view pid, std::string_view tid) {
    const std::uint64_t writer = writerTag(pid, tid);
    closing.clear();
    for (const HeaderId id : worlds.openHeaders()) {
      const Header &header = headers[id];
      if (header.writer == writer && header.pid == pid && header.tid == tid) closing.push_back(id);
    }
    for (const HeaderId id : closing) worlds.close(id);
  }

  void closeAll() {
    while (!worlds.openHeaders().empty()) worlds.close(worlds.openHeaders().front());
  }

  void reset() {
    for (std::uint64_t seq = head; seq < tail; ++seq) {
      Slot &s = slot(seq);
      s.record.clear();
      s.held = 0;
    }
    head = tail = 0;
    held = 0;
    // A reader reused for one part of a file after another keeps the room
    // of a few hundred records, not what the longest stretch needed.
    if (ring.size() > kKeptSlots / 4) {
      std::vector<Slot>(16).swap(ring);
      mask = ring.size() - 1;
    }
    waitedUntil = 0;
    mayDrain = false;
    files.clear();
    closing.clear();
    // Ids are handed out again from the lowest, as a new attacher's are.
    freeIds.clear();
    for (std::size_t id = headers.size(); id-- > 0;) {
      headers[id].undecided.clear();
      freeIds.push_back(static_cast<HeaderId>(id));
    }
    givenUp = 0;
    marked = mixed = false;
    markLine = lastEarly = givenUpAtMark = 0;
    worlds.reset();
  }

  // Beside a reader started after a line (markFrom).

  std::uint64_t givenUpInAll() const { return givenUp + worlds.givenUp(); }

  bool before(HeaderId id) const { return headers[id].line <= markLine; }

  // A dump line after the mark that may be any of candidates'.
  void noteCandidates(std::uint64_t line, std::span<const HeaderId> candidates) {
    bool early = false;
    bool late = false;
    for (const HeaderId id : candidates) (before(id) ? early : late) = true;
    if (early) lastEarly = line;
    if (early && late) mixed = true;
  }

  void markFrom(std::uint64_t line) {
    marked = true;
    markLine = lastEarly = line;
    mixed = false;
    givenUpAtMark = givenUpInAll();
  }

  bool sameAsFromMark() const {
    if (!marked || mixed || givenUpInAll() != givenUpAtMark) return false;
    if (head != tail && ring[head & mask].line <= lastEarly) return false;
    for (const HeaderId id : worlds.openHeaders()) {
      if (before(id)) return false;
    }
    return true;
  }

  Sink &out;
  std::vector<Slot> ring;  // a power of two long
  std::uint64_t mask = 15;  // its size - 1
  std::uint64_t head = 0;  // the first slot waiting
  std::uint64_t tail = 0;  // one past the last
  std::size_t held = 0;    // bytes the waiting records hold
  std::uint64_t waitedUntil = 0;  // see closeWaiting
  bool mayDrain = false;  // a slot became ready since the last sync
  Record unattachedRecord;
  std::vector<Header> headers;  // by id
  std::vector<HeaderId> freeIds;
  std::vector<HeaderId> closing;
  // The file names of the waiting dump lines.
  std::vector<std::string_view> files;
  // The host the reader names its records with, one for all its lines: a
  // view that outlives the attacher as the files do.
  std::string_view host;
  // Limits given way to: headers and lines given up on.
  std::uint64_t givenUp = 0;
  // Since markFrom: the lines up to markLine are the earlier ones, and
  // their headers (ghosts too) the earlier headers; lastEarly is the last
  // line that is, or may be, an earlier header's (markLine if none is);
  // mixed says a line may be an earlier header's or a later one's.
  bool marked = false;
  bool mixed = false;
  std::uint64_t markLine = 0;
  std::uint64_t lastEarly = 0;
  std::uint64_t givenUpAtMark = 0;
  DumpWorlds worlds;
};

void DumpAttacher::Impl::grow() {
  std::vector<Slot> bigger(ring.size() * 2);
  for (std::uint64_t seq = head; seq < tail; ++seq) bigger[seq & (bigger.size() - 1)] = std::move(slot(seq));
  ring.swap(bigger);
  mask = ring.size() - 1;
}

LOGREAD_RARE void DumpAttacher::Impl::settle() {
  mayDrain = false;
  if (headReady()) drain();
  if (overHeld()) yieldToHeld();
  if (tooManyGhosts()) limitGhosts();
}

DumpAttacher::DumpAttacher(Sink &out) : impl_(std::make_unique<Impl>(out)), out_(out) {}

DumpAttacher::~DumpAttacher() = default;

// Every call that may change the queue ends here: what became ready goes
// out, the limits on what waits are applied, and the flags the inline
// calls read are brought up to date.
inline void DumpAttacher::sync() {
  Impl &impl = *impl_;
  if (impl.needsSettling()) [[unlikely]] impl.settle();
  open_ = impl.worlds.openHeaders().size();
  live_ = impl.worlds.liveCount();
  waitedUntil_ = impl.waitedUntil;
  holding_ = impl.tail != impl.head;
  givenUp_ = impl.givenUpInAll();
}

void DumpAttacher::closeWaiting(std::uint64_t serial) {
  impl_->closeWaiting(serial);
  sync();
}

// A line that closes nothing and a record held behind others change
// nothing sync() mirrors: only what it may have to settle is looked at.
void DumpAttacher::closeWriter(std::string_view pid, std::string_view tid) {
  Impl &impl = *impl_;
  if (impl.mayHaveOpen(writerTag(pid, tid))) {
    impl.closeWriter(pid, tid);
  } else if (!impl.needsSettling()) {
    return;
  }
  sync();
}

void DumpAttacher::hold(const Record &record) {
  Impl &impl = *impl_;
  impl.hold(record);
  if (impl.needsSettling()) sync();
}

void DumpAttacher::header(std::uint64_t serial, const Record &data, bool shown) {
  impl_->header(serial, data, shown);
  sync();
}

void DumpAttacher::dumpLine(std::uint64_t serial, const Record &dump, bool shown) {
  Impl &impl = *impl_;
  const HeaderId sole = impl.worlds.soleFit(dump.first, dump.last, dump.bytes.size());
  if (sole == DumpWorlds::kNoHeader || !impl.attachSole(sole, serial, dump)) {
    impl.dumpLine(serial, dump, shown, sole);
  } else {
    if (impl.marked) [[unlikely]] impl.noteCandidates(dump.line, {&sole, 1});
    // Taken by a header that stays open: nothing sync() mirrors changed.
    if (impl.worlds.openHeaders().size() == open_ && !impl.needsSettling()) return;
  }
  sync();
}

void DumpAttacher::reset() {
  impl_->reset();
  sync();
}

void DumpAttacher::markFrom(std::uint64_t line) { impl_->markFrom(line); }

bool DumpAttacher::sameAsFromMark() const { return impl_->sameAsFromMark(); }

std::size_t DumpAttacher::roomBytes() const {
  const Impl &impl = *impl_;
  return impl.ring.size() * sizeof(Impl::Slot) + impl.held + impl.worlds.roomBytes();
}

void DumpAttacher::closeAll() {
  impl_->closeAll();
  sync();
}

}  // namespace errorlog::logread
