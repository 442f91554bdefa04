// logread: the assignments of dump lines to open headers, and the lines
// they all agree on.
#include "dump_worlds.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "line_format.hpp"

namespace errorlog::logread {

namespace {

// New worlds compared one by one with the others before a hash table is
// worth its making.
constexpr std::size_t kLinearWorlds = 16;

// Rows are a few words long: a loop costs less than a call to memmove or
// memcmp.
void copyWords(std::uint64_t *to, const std::uint64_t *from, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

bool sameWords(const std::uint64_t *a, const std::uint64_t *b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The vectors of a set of worlds only grow (a set uses the front of
// them), so that each word is filled once, however often the sets change
// places.
void ensureRoom(std::vector<std::uint64_t> &words, std::size_t size) {
  if (words.size() < size) words.resize(size);
}

std::uint64_t hashOf(const std::uint64_t *nexts, std::size_t width) {
  std::uint64_t hash = 0;
  for (std::size_t i = 0; i < width; ++i) hash = (hash ^ nexts[i]) * 0x9E3779B97F4A7C15u;
  return hash ^ hash >> 29;
}

constexpr std::uint64_t bitOf(std::uint32_t bit) { return std::uint64_t{1} << bit; }

constexpr std::uint64_t offsetBit(std::uint64_t offset) { return bitOf(static_cast<std::uint32_t>(offset >> 4 & 63)); }

std::uint32_t lowest(std::uint64_t bits) { return static_cast<std::uint32_t>(std::countr_zero(bits)); }

// Without a popcount instruction std::popcount is a call: these count the
// few bits a group's masks have.
constexpr bool oneBit(std::uint64_t bits) { return bits != 0 && (bits & (bits - 1)) == 0; }

constexpr std::size_t bitCount(std::uint64_t bits) {
  std::size_t n = 0;
  for (; bits != 0; bits &= bits - 1) ++n;
  return n;
}

}  // namespace

static_assert(DumpWorlds::kMaxEntangled <= 64, "a group's headers are the bits of a word");
static_assert(DumpWorlds::kLineBytes == line_format::kBytesPerDumpLine);

void DumpWorlds::open(HeaderId header, std::uint64_t length) {
  if (headers_.size() <= header) headers_.resize(header + 1);
  headers_[header] = Header{length, 0, kNone, 0, true, false, false, false};
  open_.push_back(header);
  ++live_;
}

void DumpWorlds::reset() {
  // The room of a few small groups is kept; a large group's is given
  // back, so that a reset attacher holds no more than a new one soon would.
  constexpr std::size_t kKeptCells = 4096;
  const auto trim = [](Worlds &worlds) {
    if (worlds.nexts.capacity() + worlds.marks.capacity() > kKeptCells) worlds = Worlds{};
  };
  for (Group &group : groups_) {
    retire(group);
    trim(group.worlds);
  }
  trim(built_);
  for (Header &header : headers_) header = Header{};
  open_.clear();
  live_ = 0;
  givenUp_ = 0;
}

std::size_t DumpWorlds::roomBytes() const {
  const auto of = [](const Worlds &worlds) {
    return (worlds.nexts.capacity() + worlds.marks.capacity() + worlds.shorts.capacity()) * sizeof(std::uint64_t);
  };
  std::size_t bytes = of(built_) + slots_.capacity() * sizeof(std::uint32_t) + groups_.capacity() * sizeof(Group);
  for (const Group &group : groups_) bytes += of(group.worlds) + group.waiting.capacity() * sizeof(Waiting);
  return bytes;
}

bool DumpWorlds::groupsMayExpect(std::uint32_t first) const {
  for (const Group &group : groups_) {
    if (group.live && (group.offsets & offsetBit(first)) != 0) return true;
  }
  return false;
}

void DumpWorlds::fitGroups() {
  const std::uint32_t first = first_;
  {
    for (std::uint32_t g = 0; g < groups_.size(); ++g) {
      const Group &group = groups_[g];
      if (!group.live || (group.offsets & offsetBit(first)) == 0) continue;
      std::uint64_t bits = 0;
      for (std::size_t w = 0; w < group.worlds.count && bits != group.open; ++w) {
        const std::uint64_t *nexts = group.worlds.nextsOf(w);
        for (std::uint64_t open = group.open & ~bits; open != 0; open &= open - 1) {
          if (fits(group, nexts, lowest(open))) bits |= bitOf(lowest(open));
        }
      }
      if (bits == 0) continue;
      groupHits_.push_back(Hit{g, bits});
      for (std::uint64_t b = bits; b != 0; b &= b - 1) candidates_.push_back(group.members[lowest(b)]);
    }
  }
}

void DumpWorlds::entangle(std::uint64_t line) {
  // What the joined group would hold, before anything is joined.
  const std::span<const HeaderId> aloneHits = this->aloneHits();
  std::size_t members = aloneHits.size();
  std::size_t worlds = 1;
  std::size_t lines = 1;
  std::size_t width = aloneHits.size();
  for (const Hit &hit : groupHits_) {
    const Group &group = groups_[hit.group];
    members += bitCount(group.used);
    worlds = std::min(worlds * group.worlds.count, kMaxWorlds + 1);
    lines += group.worlds.lines;
    width += group.worlds.width;
  }
  hitGroups_.clear();
  for (const Hit &hit : groupHits_) hitGroups_.push_back(hit.group);
  if (members > kMaxEntangled || worlds > kMaxWorlds || worlds * (std::min(width, kMaxEntangled) + lines) > kMaxCells) {
    giveUp(line);
    return;
  }
  if (hitGroups_.empty()) {
    entangleAlone(line);
    return;
  }
  const std::uint32_t into = hitGroups_.front();
  for (std::size_t i = 1; i < hitGroups_.size(); ++i) join(groups_[into], hitGroups_[i]);
  for (const HeaderId id : aloneHits) place(groups_[into], id, headers_[id].next);
  branch(into, line);
}

// The commonest start of a group: alone headers at one offset, and a line
// there. Its worlds are made at once, one for each header that took it.
void DumpWorlds::entangleAlone(std::uint64_t line) {
  const std::uint32_t g = newGroup();
  Group &group = groups_[g];
  Worlds &worlds = group.worlds;
  const std::span<const HeaderId> aloneHits = this->aloneHits();
  const std::size_t k = aloneHits.size();
  worlds.count = k;
  worlds.width = k;
  worlds.lines = 1;
  ensureRoom(worlds.nexts, k * k);
  ensureRoom(worlds.marks, k);
  ensureRoom(worlds.shorts, k);
  for (std::uint32_t bit = 0; bit < k; ++bit) {
    const HeaderId id = aloneHits[bit];
    group.members[bit] = id;
    group.lengths[bit] = headers_[id].length;
    group.used |= bitOf(bit);
    headers_[id].group = g;
    headers_[id].bit = bit;
  }
  group.open = group.used;
  for (std::size_t w = 0; w < k; ++w) {
    for (std::size_t bit = 0; bit < k; ++bit) worlds.nextsOf(w)[bit] = first_ + (bit == w ? count_ : 0);
    worlds.marksOf(w)[0] = bitOf(static_cast<std::uint32_t>(w));
    worlds.shorts[w] = 0;
  }
  group.waiting.push_back(Waiting{line, first_, static_cast<std::uint32_t>(count_)});
  // Nothing to tidy: each world has one header moved on, so none is full in
  // every world, and the line is marked differently in each, so it is not
  // settled and every header may be its.
  group.marked = group.used;
  group.marksKnown = true;
  noteOffsets(group);
}

// The groups the line would have to grow past a bound dissolve into alone
// headers and ghosts; the line is then taken among them as any other, in a
// group no bigger than the headers that take lines, which is within the
// bounds (the caller keeps at most kMaxEntangled of them).
void DumpWorlds::giveUp(std::uint64_t line) {
  static_assert(kMaxEntangled <= kMaxWorlds && kMaxEntangled * (kMaxEntangled + 1) <= kMaxCells,
                "a group of every header that takes lines, with one line waiting, is within the bounds");
  ++givenUp_;
  const std::vector<std::uint32_t> groups = hitGroups_;
  if (groups.empty()) {
    // Nothing to dissolve: the alone headers it fits are more than a group
    // holds, which the caller's bounds rule out.
    listener_.undecidable(line, candidates_);
    return;
  }
  for (const std::uint32_t g : groups) dissolve(g);
  switch (fit(first_, last_, count_)) {
    case Fit::alone:
      listener_.attached(candidates_.front(), line);
      attachToAlone();
      break;
    case Fit::entangled:
      entangle(line);
      break;
    case Fit::none:
      listener_.undecidable(line, {});
      break;
  }
}

// The group's waiting lines settled on the marks they have, its headers
// alone again: each open one at every offset a world had it at, the one
// itself at the first and a ghost of it at each other; a header that may
// stand at several becomes a ghost.
void DumpWorlds::dissolve(std::uint32_t g) {
  Group &group = groups_[g];
  settleAll(group);
  const Worlds &worlds = group.worlds;
  for (std::uint64_t used = group.used; used != 0; used &= used - 1) {
    const std::uint32_t bit = lowest(used);
    const HeaderId id = group.members[bit];
    Header &header = headers_[id];
    if (!header.open) {
      header.whole = wasWhole(group, bit);
      finish(id);
      release(id);
      continue;
    }
    positions_.clear();
    for (std::size_t w = 0; w < worlds.count; ++w) positions_.push_back(worlds.nextsOf(w)[bit]);
    std::sort(positions_.begin(), positions_.end());
    positions_.erase(std::unique(positions_.begin(), positions_.end()), positions_.end());
    header.group = kNone;
    header.next = positions_.front();
    if (positions_.size() > 1 && !header.ghost) {
      header.ghost = true;
      --live_;
    }
    if (header.ghost) finish(id);
    const std::uint64_t length = header.length;
    // No more ghosts than a group may hold: past that, an offset is given
    // up, the one place a line could still go to a header not its own.
    for (std::size_t i = 1; i < positions_.size() && open_.size() < kMaxEntangled; ++i) {
      const HeaderId copy = listener_.ghostOf(id);
      if (headers_.size() <= copy) headers_.resize(copy + 1);
      headers_[copy] = Header{length, positions_[i], kNone, 0, true, true, true, false};
      open_.push_back(copy);
    }
  }
  group.used = 0;
  group.open = 0;
  retire(group);
}

std::uint32_t DumpWorlds::newGroup() {
  std::uint32_t g = 0;
  while (g < groups_.size() && groups_[g].live) ++g;
  if (g == groups_.size()) groups_.emplace_back();
  Group &group = groups_[g];
  group.live = true;
  ++liveGroups_;
  group.used = 0;
  group.open = 0;
  group.marked = 0;
  group.marksKnown = false;
  group.waiting.clear();
  group.worlds.count = 1;
  group.worlds.width = 0;
  group.worlds.lines = 0;
  ensureRoom(group.worlds.shorts, 1);
  group.worlds.shorts[0] = 0;
  return g;
}

// A header into the group's first free place, at next in every world.
std::uint32_t DumpWorlds::place(Group &group, HeaderId id, std::uint64_t next) {
  const std::uint32_t bit = lowest(~group.used);
  Worlds &worlds = group.worlds;
  if (bit >= worlds.width) {
    startWorlds(bit + 1, worlds.lines, worlds.count);
    for (std::size_t w = 0; w < worlds.count; ++w) {
      std::uint64_t *row = newRow();
      copyWords(row, worlds.nextsOf(w), worlds.width);
      std::fill(row + worlds.width, row + bit + 1, kClosed);
      copyWords(built_.marksOf(w), worlds.marksOf(w), worlds.lines);
      built_.shorts[w] = worlds.shorts[w];
      keepRow(false);
    }
    worlds.swap(built_);
  }
  for (std::size_t w = 0; w < worlds.count; ++w) worlds.nextsOf(w)[bit] = next;
  group.used |= bitOf(bit);
  group.open |= bitOf(bit);
  group.members[bit] = id;
  group.lengths[bit] = headers_[id].length;
  headers_[id].group = static_cast<std::uint32_t>(&group - groups_.data());
  headers_[id].bit = bit;
  return bit;
}

// Two groups as one: each world of the one with each world of the other.
void DumpWorlds::join(Group &into, std::uint32_t from) {
  Group &other = groups_[from];
  into.marksKnown = false;
  std::uint32_t placeOf[kMaxEntangled] = {};
  std::uint64_t taken = into.used;
  std::size_t width = into.worlds.width;
  for (std::uint64_t b = other.used; b != 0; b &= b - 1) {
    const std::uint32_t bit = lowest(~taken);
    taken |= bitOf(bit);
    placeOf[lowest(b)] = bit;
    width = std::max<std::size_t>(width, bit + 1);
  }
  const auto moveMarks = [&](std::uint64_t marks) {
    std::uint64_t moved = 0;
    for (; marks != 0; marks &= marks - 1) moved |= bitOf(placeOf[lowest(marks)]);
    return moved;
  };
  const Worlds &a = into.worlds;
  const Worlds &b = other.worlds;
  startWorlds(width, a.lines + b.lines, a.count * b.count);
  for (std::size_t w = 0; w < a.count; ++w) {
    for (std::size_t v = 0; v < b.count; ++v) {
      std::uint64_t *row = newRow();
      std::fill(row, row + width, kClosed);
      copyWords(row, a.nextsOf(w), a.width);
      for (std::uint64_t bits = other.used; bits != 0; bits &= bits - 1) row[placeOf[lowest(bits)]] = b.nextsOf(v)[lowest(bits)];
      std::uint64_t *marks = built_.marksOf(built_.count);
      copyWords(marks, a.marksOf(w), a.lines);
      for (std::size_t line = 0; line < b.lines; ++line) marks[a.lines + line] = moveMarks(b.marksOf(v)[line]);
      built_.shorts[built_.count] = a.shorts[w] | moveMarks(b.shorts[v]);
      keepRow(false);
    }
  }
  into.worlds.swap(built_);
  into.waiting.insert(into.waiting.end(), other.waiting.begin(), other.waiting.end());
  const auto intoIndex = static_cast<std::uint32_t>(&into - groups_.data());
  for (std::uint64_t bits = other.used; bits != 0; bits &= bits - 1) {
    const std::uint32_t bit = placeOf[lowest(bits)];
    const HeaderId id = other.members[lowest(bits)];
    into.members[bit] = id;
    into.lengths[bit] = other.lengths[lowest(bits)];
    into.used |= bitOf(bit);
    if ((other.open & bitOf(lowest(bits))) != 0) into.open |= bitOf(bit);
    headers_[id].group = intoIndex;
    headers_[id].bit = bit;
  }
  retire(other);
}

// The line in every world of the group: a world it fits goes on as one
// world for each header it fits there, the others are ruled out.
void DumpWorlds::branch(std::uint32_t g, std::uint64_t line) {
  Group &group = groups_[g];
  const Worlds &worlds = group.worlds;
  std::uint64_t owners = 0;
  for (std::size_t w = 0; w < worlds.count && owners != group.open; ++w) {
    for (std::uint64_t open = group.open & ~owners; open != 0; open &= open - 1) {
      if (fits(group, worlds.nextsOf(w), lowest(open))) owners |= bitOf(lowest(open));
    }
  }
  const bool single = oneBit(owners);
  startWorlds(worlds.width, worlds.lines + (single ? 0 : 1), worlds.count * bitCount(owners));
  bool tooMany = false;
  bool pruned = false;
  rowMerged_ = false;
  for (std::size_t w = 0; w < worlds.count && !tooMany; ++w) {
    bool taken = false;
    for (std::uint64_t open = owners; open != 0 && !tooMany; open &= open - 1) {
      const std::uint32_t bit = lowest(open);
      if (!fits(group, worlds.nextsOf(w), bit)) continue;
      taken = true;
      std::uint64_t *row = newRow();
      copyWords(row, worlds.nextsOf(w), worlds.width);
      row[bit] += count_;
      std::uint64_t *marks = built_.marksOf(built_.count);
      copyWords(marks, worlds.marksOf(w), worlds.lines);
      if (!single) marks[worlds.lines] = bitOf(bit);
      built_.shorts[built_.count] = worlds.shorts[w];
      tooMany = !keepRow(true);
    }
    pruned = pruned || !taken;
  }
  if (tooMany) {
    hitGroups_.assign(1, g);
    giveUp(line);
    return;
  }
  group.worlds.swap(built_);
  if (single) {
    // The same header's in every world that takes it.
    listener_.attached(group.members[lowest(owners)], line);
  } else {
    group.waiting.push_back(Waiting{line, first_, static_cast<std::uint32_t>(count_)});
  }
  // When every world went on, none merged with another, each line waiting
  // before has the marks it had in some world, so none became settled:
  // only the new line's marks are new.
  if (!pruned && !rowMerged_ && group.marksKnown) {
    group.marked |= single ? 0 : owners;
    const std::uint64_t marked = group.marked;
    tidy(g, &marked);
  } else {
    tidy(g);
  }
}

void DumpWorlds::closeBit(Group &group, std::uint32_t bit) {
  group.open &= ~bitOf(bit);
  Worlds &worlds = group.worlds;
  const HeaderId id = group.members[bit];
  Header &header = headers_[id];
  for (std::size_t w = 0; w < worlds.count; ++w) {
    std::uint64_t &next = worlds.nexts[w * worlds.width + bit];
    if (header.ghost || next != header.length) worlds.shorts[w] |= bitOf(bit);
    next = kClosed;
  }
  header.open = false;
  if (!header.ghost) --live_;
  dropOpen(id);
}

// Worlds that came to agree on every offset, as one.
void DumpWorlds::rebuild(Group &group) {
  const Worlds &worlds = group.worlds;
  startWorlds(worlds.width, worlds.lines, worlds.count);
  for (std::size_t w = 0; w < worlds.count; ++w) {
    copyWords(newRow(), worlds.nextsOf(w), worlds.width);
    copyWords(built_.marksOf(built_.count), worlds.marksOf(w), worlds.lines);
    built_.shorts[built_.count] = worlds.shorts[w];
    keepRow(true);
  }
  group.worlds.swap(built_);
}

// After a change to a group: headers full in every world close, settled
// lines are told, and headers nothing waits on leave the group.
void DumpWorlds::tidy(std::uint32_t g, const std::uint64_t *marked) {
  Group &group = groups_[g];
  const Worlds &worlds = group.worlds;
  bool closed = false;
  for (std::uint64_t open = group.open; open != 0; open &= open - 1) {
    const std::uint32_t bit = lowest(open);
    const std::uint64_t length = group.lengths[bit];
    bool full = true;
    for (std::size_t w = 0; w < worlds.count && full; ++w) full = worlds.nextsOf(w)[bit] == length;
    if (full) {
      closeBit(group, bit);
      closed = true;
    }
  }
  if (closed) rebuild(group);
  releaseHeaders(group, marked != nullptr && !closed ? *marked : settleLines(group));
  if (group.used == 0) {
    retire(group);
  } else {
    noteOffsets(group);
  }
}

void DumpWorlds::noteOffsets(Group &group) {
  const Worlds &worlds = group.worlds;
  group.offsets = 0;
  for (std::size_t w = 0; w < worlds.count; ++w) {
    for (std::uint64_t open = group.open; open != 0; open &= open - 1) group.offsets |= offsetBit(worlds.nextsOf(w)[lowest(open)]);
  }
}

// A group with no header left. Its room stays for the next group in its
// place: there are at most kMaxOpen live groups, each within kMaxCells.
void DumpWorlds::retire(Group &group) {
  if (group.live) --liveGroups_;
  group.live = false;
  group.waiting.clear();
  group.offsets = 0;
}

// A line marked alike in every world is marked so in every world to come.
// Returns the headers some line still waiting may be.
std::uint64_t DumpWorlds::settleLines(Group &group) {
  Worlds &worlds = group.worlds;
  std::size_t kept = 0;
  std::uint64_t marked = 0;
  for (std::size_t line = 0; line < worlds.lines; ++line) {
    const std::uint64_t *marks = worlds.marks.data() + line;
    const std::uint64_t mark = marks[0];
    std::uint64_t any = mark;
    std::uint64_t differ = 0;
    for (std::size_t w = 1; w < worlds.count; ++w) {
      const std::uint64_t other = marks[w * worlds.lines];
      any |= other;
      differ |= other ^ mark;
    }
    const bool settled = differ == 0;
    if (!settled) {
      if (kept != line) {
        for (std::size_t w = 0; w < worlds.count; ++w) worlds.marks[w * worlds.lines + kept] = worlds.marks[w * worlds.lines + line];
        group.waiting[kept] = group.waiting[line];
      }
      marked |= any;
      ++kept;
      continue;
    }
    const std::uint64_t tag = group.waiting[line].tag;
    if (oneBit(mark)) {
      listener_.attached(group.members[lowest(mark)], tag);
    } else {
      ids_.clear();
      for (std::uint64_t b = mark; b != 0; b &= b - 1) ids_.push_back(group.members[lowest(b)]);
      listener_.undecidable(tag, ids_);
    }
  }
  group.marked = marked;
  group.marksKnown = true;
  if (kept == worlds.lines) return marked;
  // The rows close up to kept marks each.
  for (std::size_t w = 1; w < worlds.count && kept != 0; ++w) {
    std::memmove(worlds.marks.data() + w * kept, worlds.marks.data() + w * worlds.lines, kept * sizeof(std::uint64_t));
  }
  worlds.lines = kept;
  group.waiting.resize(kept);
  return marked;
}

// A closed header no waiting line may be is finished; an open one no
// waiting line may be, at the same offset in every world, is alone again.
void DumpWorlds::releaseHeaders(Group &group, std::uint64_t marked) {
  Worlds &worlds = group.worlds;
  for (std::uint64_t done = group.used & ~group.open & ~marked; done != 0; done &= done - 1) {
    const std::uint32_t bit = lowest(done);
    const HeaderId id = group.members[bit];
    headers_[id].whole = wasWhole(group, bit);
    group.used &= ~bitOf(bit);
    finish(id);
    release(id);
  }
  for (std::uint64_t open = group.open & ~marked; open != 0; open &= open - 1) {
    const std::uint32_t bit = lowest(open);
    Header &header = headers_[group.members[bit]];
    if (header.ghost) finish(group.members[bit]);
    const std::uint64_t next = worlds.nextsOf(0)[bit];
    bool same = true;
    for (std::size_t w = 1; w < worlds.count && same; ++w) same = worlds.nextsOf(w)[bit] == next;
    if (!same) continue;
    for (std::size_t w = 0; w < worlds.count; ++w) worlds.nexts[w * worlds.width + bit] = kClosed;
    group.used &= ~bitOf(bit);
    group.open &= ~bitOf(bit);
    header.group = kNone;
    header.next = next;
  }
}

// Whether the closed header at bit had all its bytes in every world; its
// place is left clear for another.
bool DumpWorlds::wasWhole(Group &group, std::uint32_t bit) {
  bool whole = true;
  for (std::size_t w = 0; w < group.worlds.count; ++w) {
    whole = whole && (group.worlds.shorts[w] & bitOf(bit)) == 0;
    group.worlds.shorts[w] &= ~bitOf(bit);
  }
  return whole;
}

void DumpWorlds::close(HeaderId id) {
  Header &header = headers_[id];
  if (!header.open) return;
  if (header.group == kNone) {
    header.open = false;
    header.whole = !header.ghost && header.next == header.length;
    if (!header.ghost) --live_;
    dropOpen(id);
    finish(id);
    release(id);
    return;
  }
  const std::uint32_t g = header.group;
  closeBit(groups_[g], header.bit);
  rebuild(groups_[g]);
  tidy(g);
}

void DumpWorlds::ghost(HeaderId id) {
  Header &header = headers_[id];
  if (!header.open || header.ghost) return;
  header.ghost = true;
  --live_;
  if (header.group == kNone) {
    finish(id);
  } else {
    tidy(header.group);
  }
}

void DumpWorlds::finish(HeaderId id) {
  Header &header = headers_[id];
  if (header.finished) return;
  header.finished = true;
  listener_.finished(id, header.whole);
}

void DumpWorlds::release(HeaderId id) { listener_.released(id); }

// Every waiting line of the group settled on the union of its marks.
void DumpWorlds::settleAll(Group &group) {
  Worlds &worlds = group.worlds;
  for (std::size_t line = 0; line < worlds.lines; ++line) {
    std::uint64_t mark = 0;
    for (std::size_t w = 0; w < worlds.count; ++w) mark |= worlds.marksOf(w)[line];
    for (std::size_t w = 0; w < worlds.count; ++w) worlds.marksOf(w)[line] = mark;
  }
  settleLines(group);
}

void DumpWorlds::settleWith(HeaderId id) {
  if (id >= headers_.size() || headers_[id].group == kNone) return;
  const std::uint32_t g = headers_[id].group;
  settleAll(groups_[g]);
  tidy(g);
}

void DumpWorlds::settleWithLine(std::uint64_t line) {
  for (std::uint32_t g = 0; g < groups_.size(); ++g) {
    if (!groups_[g].live) continue;
    for (const Waiting &waiting : groups_[g].waiting) {
      if (waiting.tag == line) {
        settleAll(groups_[g]);
        tidy(g);
        return;
      }
    }
  }
}

void DumpWorlds::dropOpen(HeaderId id) {
  const auto at = std::find(open_.begin(), open_.end(), id);
  if (at != open_.end()) open_.erase(at);
}

// rows is as many worlds as the new set may have. keepRow() takes no more
// than the bounds allow, and a row past them is written no further than
// one past the last kept.
void DumpWorlds::startWorlds(std::size_t width, std::size_t lines, std::size_t rows) {
  built_.count = 0;
  built_.width = width;
  built_.lines = lines;
  rows = std::min({rows, kMaxWorlds + 1, kMaxCells / std::max<std::size_t>(width + lines, 1) + 1});
  ensureRoom(built_.nexts, rows * width);
  ensureRoom(built_.marks, rows * lines);
  ensureRoom(built_.shorts, rows);
}

std::uint64_t *DumpWorlds::newRow() { return built_.nextsOf(built_.count); }

// The new row kept as a world, or, merging, its marks joined to those of
// the world with the same offsets. A few worlds are compared one by one;
// past kLinearWorlds a hash table finds the match.
bool DumpWorlds::keepRow(bool merging) {
  const std::size_t row = built_.count;
  const std::uint64_t *nexts = built_.nextsOf(row);
  const std::size_t width = built_.width;
  std::uint32_t *slot = nullptr;
  if (merging) {
    std::size_t same = kNone;
    if (row < kLinearWorlds) {
      for (std::size_t w = 0; w < row && same == kNone; ++w) {
        if (sameWords(nexts, built_.nextsOf(w), width)) same = w;
      }
    } else {
      if (row == kLinearWorlds) {
        slots_.assign(4 * kLinearWorlds, kNone);
        for (std::uint32_t w = 0; w < row; ++w) *findRow(built_.nextsOf(w), hashOf(built_.nextsOf(w), width)) = w;
      }
      slot = findRow(nexts, hashOf(nexts, width));
      same = *slot;
    }
    if (same != kNone) {
      rowMerged_ = true;
      std::uint64_t *into = built_.marksOf(same);
      const std::uint64_t *marks = built_.marksOf(row);
      for (std::size_t i = 0; i < built_.lines; ++i) into[i] |= marks[i];
      built_.shorts[same] |= built_.shorts[row];
      return true;
    }
  }
  // Only a line's branching can pass the bounds: joining and placing are
  // checked before they start.
  if (merging && (row + 1 > kMaxWorlds || (row + 1) * (width + built_.lines) > kMaxCells)) return false;
  ++built_.count;
  if (slot == nullptr) return true;
  *slot = static_cast<std::uint32_t>(row);
  if (2 * built_.count > slots_.size()) {
    slots_.assign(2 * slots_.size(), kNone);
    for (std::uint32_t w = 0; w < built_.count; ++w) *findRow(built_.nextsOf(w), hashOf(built_.nextsOf(w), width)) = w;
  }
  return true;
}

// The slot of the world whose offsets are nexts, or the empty slot where
// it would go.
std::uint32_t *DumpWorlds::findRow(const std::uint64_t *nexts, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t world = slots_[at];
    if (world == kNone || sameWords(nexts, built_.nextsOf(world), built_.width)) return &slots_[at];
  }
}

}  // namespace errorlog::logread
