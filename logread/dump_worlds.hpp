// logread: every assignment of dump lines to open data headers that the
// headers' offsets and line lengths allow, and the lines whose owner they
// all agree on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace errorlog::logread {

// Dump lines carry no writer, so a line at an offset where several open
// headers stand may be any of theirs. A world is one way the lines seen so
// far may have gone to the headers. Only the open headers' next offsets
// decide what a world makes of the lines to come, so worlds that agree on
// them are kept as one, each waiting line marked with the union of the
// headers it went to in them. Since every world to come descends from the
// worlds there are, a waiting line whose mark is the same in all of them
// is settled: one header, the line is its own; several, undecidable.
//
// Headers that share no waiting line and whose offsets are the same in
// every world are independent: such a header is alone, with one next
// offset, and most lines fit one alone header and cost a loop over the
// open headers. A line that fits several headers entangles them in a group
// whose worlds are tracked together; a line that fits one header in every
// world it fits at all (the others are ruled out: a line that can be taken
// is taken) goes to it at once. A line no world takes is no header's and
// rules nothing out.
//
// A header given up on before its dump can have ended (it waited too long,
// too many are open, too much waits behind it) is finished, its record put
// out, but stays a ghost: it goes on taking the lines that may be its, in
// every world, so that they are never given to another header; the lines
// a ghost takes are no header's. A ghost ends as a header does: its writer
// logs again, its length is in, or the input ends.
//
// A group is bounded: kMaxWorlds worlds, kMaxEntangled headers, kMaxCells
// offsets and marks in all. A line that would pass a bound settles every
// waiting line of the group on the marks it has, and the group's headers
// become ghosts, alone, one at each offset a world had it at: more bytes
// left out, never one given to a header that might not own it.
class DumpWorlds {
 public:
  using HeaderId = std::uint32_t;

  static constexpr std::size_t kMaxWorlds = 1024;
  static constexpr std::size_t kMaxEntangled = 64;
  static constexpr std::size_t kMaxCells = 1 << 16;
  // The bytes of a dump line but a dump's last (line_format.hpp's).
  static constexpr std::uint64_t kLineBytes = 16;

  // What became of lines and headers. A line is named by the tag the
  // caller gave entangle(); the calls for a header's lines come before its
  // finished(), and a ghost's lines after it.
  class Listener {
   public:
    // The line is the header's (no header's, when that is a ghost).
    virtual void attached(HeaderId header, std::uint64_t line) = 0;
    // The line may be any of headers' (in no order): which is undecidable.
    virtual void undecidable(std::uint64_t line, std::span<const HeaderId> headers) = 0;
    // Its record is complete: no line still waiting can be its, and it
    // takes no more (it is closed, or a ghost). whole: every world had all
    // its bytes when it closed.
    virtual void finished(HeaderId header, bool whole) = 0;
    // It takes no more lines at all: the id is free.
    virtual void released(HeaderId header) = 0;
    // A new id for a ghost of header, finished, at another offset.
    virtual HeaderId ghostOf(HeaderId header) = 0;

   protected:
    ~Listener() = default;
  };

  explicit DumpWorlds(Listener &listener) : listener_(listener) {}

  // A header of length bytes (more than 0); ids are the caller's, small
  // numbers not in use by another header that has not been released.
  void open(HeaderId header, std::uint64_t length);

  enum class Fit : std::uint8_t {
    none,      // no open header, in any world, expects this line
    alone,     // one alone header does, and no other: attachToAlone()
    entangled  // any other case: entangle()
  };
  // Which headers a dump line of count bytes from first to last fits.
  // Inline for the common line, which fits one alone header or none.
  Fit fit(std::uint32_t first, std::uint32_t last, std::size_t count) {
    first_ = first;
    last_ = last;
    count_ = count;
    candidates_.clear();
    groupHits_.clear();
    aloneCount_ = 0;
    if (count == 0 || count > kLineBytes || std::uint64_t{last} != std::uint64_t{first} + count - 1) return Fit::none;
    bool grouped = false;
    for (const HeaderId id : open_) {
      const Header &header = headers_[id];
      if (header.group != kNone) {
        grouped = true;
      } else if (header.next == first && count == expected(header.length, header.next)) {
        candidates_.push_back(id);
      }
    }
    aloneCount_ = candidates_.size();
    if (grouped) fitGroups();
    if (candidates_.empty()) return Fit::none;
    return aloneCount_ == 1 && groupHits_.empty() ? Fit::alone : Fit::entangled;
  }
  // The common line, found at less cost than fit()'s: the alone header it
  // fits when no other header, alone or in a group, may expect it; kNoHeader
  // when fit() must look. The caller then gives it to that header with
  // take().
  static constexpr HeaderId kNoHeader = ~HeaderId{0};
  HeaderId soleFit(std::uint32_t first, std::uint32_t last, std::size_t count) const {
    if (count == 0 || count > kLineBytes || std::uint64_t{last} != std::uint64_t{first} + count - 1) return kNoHeader;
    HeaderId found = kNoHeader;
    for (const HeaderId id : open_) {
      const Header &header = headers_[id];
      if (header.group != kNone || header.next != first || count != expected(header.length, first)) continue;
      if (found != kNoHeader) return kNoHeader;
      found = id;
    }
    if (found != kNoHeader && liveGroups_ != 0 && groupsMayExpect(first)) return kNoHeader;
    return found;
  }
  // The line soleFit() found is its header's, which it may fill.
  void take(HeaderId id, std::size_t count) {
    Header &header = headers_[id];
    header.next += count;
    if (header.next == header.length) close(id);
  }

  // After fit: the headers the line fits in at least one world.
  std::span<const HeaderId> candidates() const { return candidates_; }
  // After fit() gave alone: the line is its candidate's. A header it fills
  // is closed and released.
  void attachToAlone() { take(candidates_.front(), count_); }
  // After fit() gave entangled: the line, tagged line, is tracked; what
  // becomes of it and of the headers is told to the listener.
  void entangle(std::uint64_t line);

  // Forgets every header and line, telling the listener nothing: as new,
  // its room kept.
  void reset();
  // Closes a header, a ghost too, in every world: it takes no more lines.
  void close(HeaderId header);
  // Gives up on a header whose dump may go on: it becomes a ghost.
  void ghost(HeaderId header);
  bool isGhost(HeaderId header) const { return headers_[header].ghost; }
  // Settles, on the marks they have, the waiting lines of the group of
  // header, or of the line tagged line.
  void settleWith(HeaderId header);
  void settleWithLine(std::uint64_t line);

  // The headers that take lines, ghosts too, oldest first.
  std::span<const HeaderId> openHeaders() const { return open_; }
  // Of them, those that are not ghosts.
  std::size_t liveCount() const { return live_; }
  // How often a line would have passed a group's bounds.
  std::uint64_t givenUp() const { return givenUp_; }
  // About the bytes its worlds and waiting lines take, room included.
  std::size_t roomBytes() const;

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // The offset a closed header, or an unused place, stands at in every world.
  static constexpr std::uint64_t kClosed = ~std::uint64_t{0};

  struct Header {
    std::uint64_t length = 0;
    std::uint64_t next = 0;       // when alone
    std::uint32_t group = kNone;  // kNone: alone
    std::uint32_t bit = 0;        // its place in its group
    bool open = false;            // takes lines
    bool ghost = false;
    bool finished = false;        // told to the listener
    bool whole = false;           // had its length in every world when it closed
  };

  struct Waiting {
    std::uint64_t tag;
    std::uint32_t first;
    std::uint32_t count;
  };

  // Worlds as rows: each world's offsets, one a place (a header's bit),
  // its marks, one a waiting line, and the closed headers that were short
  // of their length in it (joined as marks are when worlds merge). The
  // vectors may hold more rows than count, room for the next.
  struct Worlds {
    std::size_t count = 0;
    std::size_t width = 0;
    std::size_t lines = 0;
    std::vector<std::uint64_t> nexts;
    std::vector<std::uint64_t> marks;
    std::vector<std::uint64_t> shorts;
    std::uint64_t *nextsOf(std::size_t world) { return nexts.data() + world * width; }
    std::uint64_t *marksOf(std::size_t world) { return marks.data() + world * lines; }
    const std::uint64_t *nextsOf(std::size_t world) const { return nexts.data() + world * width; }
    const std::uint64_t *marksOf(std::size_t world) const { return marks.data() + world * lines; }
    // Places with other, each keeping the other's room: what a new set of
    // worlds replaces the old with, at every line that branches.
    void swap(Worlds &other) noexcept {
      std::swap(count, other.count);
      std::swap(width, other.width);
      std::swap(lines, other.lines);
      nexts.swap(other.nexts);
      marks.swap(other.marks);
      shorts.swap(other.shorts);
    }
  };

  struct Group {
    bool live = false;
    std::uint64_t used = 0;  // places held by a header not finished
    std::uint64_t open = 0;
    HeaderId members[kMaxEntangled] = {};
    std::uint64_t lengths[kMaxEntangled] = {};
    std::vector<Waiting> waiting;
    Worlds worlds;
    // A bit for each sixteen bytes, modulo 64, of the offsets its open
    // headers stand at in some world: a line at an offset whose bit is
    // clear fits none of them, which spares the look at every world.
    std::uint64_t offsets = 0;
    // The headers some waiting line may be, as the last look at the lines
    // found, while nothing has moved the marks since.
    std::uint64_t marked = 0;
    bool marksKnown = false;
  };

  struct Hit {
    std::uint32_t group;
    std::uint64_t bits;  // of the group's headers the line fits
  };

  // How many bytes the line at next of a header of length has.
  // fit() for the groups' headers.
  void fitGroups();
  // Whether some group's header stands at first in some world (or a
  // neighbour of it: see Group::offsets).
  bool groupsMayExpect(std::uint32_t first) const;
  static std::uint64_t expected(std::uint64_t length, std::uint64_t next) {
    return length - next < kLineBytes ? length - next : kLineBytes;
  }
  // Whether the last fit()'s line is the next of the header at bit, in the
  // world whose offsets are nexts.
  bool fits(const Group &group, const std::uint64_t *nexts, std::uint32_t bit) const {
    return nexts[bit] == first_ && count_ == expected(group.lengths[bit], first_);
  }
  std::uint32_t newGroup();
  std::uint32_t place(Group &group, HeaderId header, std::uint64_t next);
  void join(Group &into, std::uint32_t from);
  void branch(std::uint32_t group, std::uint64_t line);
  void entangleAlone(std::uint64_t line);
  void giveUp(std::uint64_t line);
  void dissolve(std::uint32_t group);
  void closeBit(Group &group, std::uint32_t bit);
  void settleAll(Group &group);
  void finish(HeaderId header);
  void release(HeaderId header);
  // marked, when known: the headers some waiting line may be, none of the
  // lines having become settled since they were last told.
  void tidy(std::uint32_t group, const std::uint64_t *marked = nullptr);
  std::uint64_t settleLines(Group &group);
  void releaseHeaders(Group &group, std::uint64_t marked);
  bool wasWhole(Group &group, std::uint32_t bit);
  void noteOffsets(Group &group);
  void retire(Group &group);
  void dropOpen(HeaderId header);

  // Building a new set of worlds in built_, with room for as many as it
  // may have: the next world is written into the row after the last
  // (newRow), then kept, or its marks joined to the world with the same
  // offsets.
  void startWorlds(std::size_t width, std::size_t lines, std::size_t rows);
  std::uint64_t *newRow();
  bool keepRow(bool merging);
  std::uint32_t *findRow(const std::uint64_t *nexts, std::uint64_t hash);
  void rebuild(Group &group);

  Listener &listener_;
  std::vector<Header> headers_;  // by id
  std::vector<HeaderId> open_;
  std::size_t live_ = 0;
  std::vector<Group> groups_;
  std::size_t liveGroups_ = 0;  // while none, every open header is alone
  std::uint64_t givenUp_ = 0;

  // The last fit()'s line and findings.
  std::uint32_t first_ = 0;
  std::uint32_t last_ = 0;
  std::size_t count_ = 0;
  bool rowMerged_ = false;  // keepRow() joined a row to another since branch() began
  std::vector<HeaderId> candidates_;  // alone ones first
  std::size_t aloneCount_ = 0;
  std::span<const HeaderId> aloneHits() const { return {candidates_.data(), aloneCount_}; }
  std::vector<Hit> groupHits_;

  // Scratch, kept for its room.
  Worlds built_;
  std::vector<std::uint32_t> slots_;  // a hash table of built_'s worlds, once it has many
  std::vector<HeaderId> ids_;
  std::vector<std::uint32_t> hitGroups_;
  std::vector<std::uint64_t> positions_;
};

}  // namespace errorlog::logread
