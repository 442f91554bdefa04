// logread: the files that were at a followed path, read one after the other.
#include "followed_file.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "followed_file_system.hpp"
#include "input_error.hpp"

namespace errorlog::logread {

using follow::Clock;
using follow::NameEvent;
using follow::Outcome;

namespace {

constexpr Clock::duration kCheck = std::chrono::milliseconds(FollowedFile::kCheckMilliseconds);
constexpr Clock::duration kWatchedCheck = std::chrono::milliseconds(FollowedFile::kWatchedCheckMilliseconds);
constexpr Clock::duration kRetire = std::chrono::milliseconds(FollowedFile::kRetireMilliseconds);
constexpr std::size_t kCompared = FollowedFile::kComparedBytes;

// Rounds of opening what the events name and reading the events again in
// one poll: a directory renamed in a loop must not keep the reader from its
// files.
constexpr int kMostOpeningRounds = 16;

// One file that was at the path.
struct Entry {
  std::uint64_t serial = 0;
  follow::OpenedFile file;  // not open until it could be
  // Its name in the directory as the events last told it; empty when no
  // name is known to lead to it.
  std::string name;
  std::uint32_t moveCookie = 0;  // moved from its name, the new one not told yet
  bool atPath = true;
  bool guessed = false;    // put at the path at the start, before any event told of it
  bool delivered = false;  // bytes of it went to the splitter since its start
  bool caughtUp = false;   // read to its end once: what comes now is new
  std::uint64_t position = 0;
  // The last bytes before position, as they were read.
  char compared[kCompared] = {};
  std::size_t comparedSize = 0;
  // When it left the path, or grew after it had been read to its end,
  // whichever came later: bytes that were there before are a late reader's,
  // not a late writer's.
  Clock::time_point quietSince{};
  std::optional<Clock::time_point> unreachableSince;  // not open, and no name known to lead to it

  bool isOpen() const { return file.handle.isOpen(); }

  void remember(const char *bytes, std::size_t n) {
    if (n >= kCompared) {
      std::memcpy(compared, bytes + n - kCompared, kCompared);
      comparedSize = kCompared;
      return;
    }
    const std::size_t kept = std::min(comparedSize, kCompared - n);
    std::memmove(compared, compared + comparedSize - kept, kept);
    std::memcpy(compared + kept, bytes, n);
    comparedSize = kept + n;
  }
};

bool isPlainName(const std::string &name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

struct FollowedFile::State {
  State(const std::string &followed, Discovery discovery);

  FollowedFile::Event poll(LineSplitter &lines);
  Clock::time_point deadline() const;
  void resume(const Resume &from);

  bool resumed = false;

  std::string path;
  std::string directory;  // of path, and the name in it the events are matched with
  std::string base;
  bool useEvents = false;
  follow::NameWatch watch;
  std::deque<Entry> files;  // in the order they came to the path; the front is the one read
  std::uint64_t lastSerial = 0;
  std::uint64_t watchedSerial = 0;  // the entry whose growth the watch reports
  bool growthWatched = false;
  bool starting = true;
  Clock::time_point lastCheck{};
  bool checkAtOnce = false;  // what the events said is in doubt: look at the path at the next poll
  std::vector<NameEvent> events;

 private:
  void sync(Clock::time_point now);
  bool drain(Clock::time_point now, std::vector<std::string> *touched);
  void apply(const NameEvent &event, Clock::time_point now);
  void openNamed(Clock::time_point now, std::vector<std::pair<std::uint64_t, std::string>> &opened);
  void settle(Entry &entry, Clock::time_point now);
  std::string at(const std::string &name) const { return name == base ? path : directory + "/" + name; }
  void check(Clock::time_point now);
  FollowedFile::Event read(Entry &entry, LineSplitter &lines, Clock::time_point now);
  void watchFront();
  void popFront();
  Clock::duration checkInterval() const;
  Clock::time_point nextCheck() const { return checkAtOnce ? lastCheck : lastCheck + checkInterval(); }

  Entry &arrive(Clock::time_point now);
  void leaveNewest(Clock::time_point now);
  void unreachable(Entry &entry, Clock::time_point now);
  void overwritten(const std::string &name, Clock::time_point now);
  Entry *named(const std::string &name);
  Entry *held(const follow::FileIdentity &identity, const Entry *besides);
  [[noreturn]] void fail(const std::string &reason) const { throw InputError{path, reason}; }
};

FollowedFile::State::State(const std::string &followed, Discovery discovery) : path(followed) {
#if defined(_WIN32)
  const std::size_t slash = path.find_last_of("/\\");
#else
  const std::size_t slash = path.find_last_of('/');
#endif
  directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
  useEvents = discovery == Discovery::events && isPlainName(base) && watch.start();
  const Clock::time_point now = Clock::now();
  if (useEvents && watch.watchDirectory(directory)) {
    // The directory is watched before the path is opened, so that whatever
    // happens to the name in between is in the events.
    Entry &entry = arrive(now);
    entry.guessed = true;
    sync(now);
  } else {
    check(now);
  }
  starting = false;
  lastCheck = now;
}

Entry &FollowedFile::State::arrive(Clock::time_point now) {
  leaveNewest(now);
  Entry &entry = files.emplace_back();
  entry.serial = ++lastSerial;
  entry.name = base;
  return entry;
}

void FollowedFile::State::leaveNewest(Clock::time_point now) {
  if (files.empty() || !files.back().atPath) return;
  files.back().atPath = false;
  files.back().quietSince = now;
}

void FollowedFile::State::unreachable(Entry &entry, Clock::time_point now) {
  entry.name.clear();
  entry.moveCookie = 0;
  if (!entry.isOpen() && !entry.unreachableSince) entry.unreachableSince = now;
}

// A name that another file took, by a rename over it: what it named is
// deleted, and can only be read where it is already open.
void FollowedFile::State::overwritten(const std::string &name, Clock::time_point now) {
  for (Entry &entry : files) {
    if (entry.name == name) unreachable(entry, now);
  }
}

// The entry the events last placed at name: the one at the path first.
Entry *FollowedFile::State::named(const std::string &name) {
  Entry *found = nullptr;
  for (auto entry = files.rbegin(); entry != files.rend(); ++entry) {
    if (entry->name != name) continue;
    if (entry->atPath) return &*entry;
    if (found == nullptr) found = &*entry;
  }
  return found;
}

Entry *FollowedFile::State::held(const follow::FileIdentity &identity, const Entry *besides) {
  for (Entry &entry : files) {
    if (&entry != besides && entry.isOpen() && entry.file.identity == identity) return &entry;
  }
  return nullptr;
}

// The events, in order, applied to the entries. A file moved within the
// directory keeps its entry under its new name, so that one renamed away
// before it was opened is still opened, and read, there.
void FollowedFile::State::apply(const NameEvent &event, Clock::time_point now) {
  const bool atPath = event.name == base;
  switch (event.kind) {
    case NameEvent::Kind::created:
      overwritten(event.name, now);
      if (atPath) arrive(now);
      break;
    case NameEvent::Kind::movedFrom:
      if (Entry *entry = named(event.name)) {
        unreachable(*entry, now);
        entry->moveCookie = event.cookie;
      }
      if (atPath) leaveNewest(now);
      break;
    case NameEvent::Kind::movedTo: {
      overwritten(event.name, now);
      if (atPath) leaveNewest(now);
      auto moved = std::find_if(files.begin(), files.end(), [&](const Entry &entry) {
        return entry.moveCookie != 0 && entry.moveCookie == event.cookie;
      });
      if (moved == files.end()) {
        // From outside the directory, or a file never at the path.
        if (atPath) arrive(now);
        break;
      }
      moved->moveCookie = 0;
      moved->name = event.name;
      moved->unreachableSince.reset();
      if (atPath) {
        // Back at the path: the newest file is at the path again; an older
        // one is taken as a new file, which its identity then joins to it.
        if (&*moved == &files.back()) {
          moved->atPath = true;
        } else {
          arrive(now);
        }
      }
      break;
    }
    case NameEvent::Kind::removed:
      overwritten(event.name, now);
      if (atPath) leaveNewest(now);
      break;
    case NameEvent::Kind::lost:
    case NameEvent::Kind::directoryGone:
      // What the names now lead to is unknown: the files not yet open are
      // given up, and the path is looked at now.
      for (Entry &entry : files) {
        if (!entry.isOpen()) unreachable(entry, now);
        entry.moveCookie = 0;
      }
      checkAtOnce = true;
      break;
  }
}

// Reads and applies the queued events; false when there were none. The
// names they touched are added to touched.
bool FollowedFile::State::drain(Clock::time_point now, std::vector<std::string> *touched) {
  events.clear();
  watch.drain(events);
  for (const NameEvent &event : events) {
    apply(event, now);
    if (touched != nullptr) touched->push_back(event.name);
  }
  return !events.empty();
}

// Opens the entries the events name. A name the events touched after it was
// opened may have led to the file before or after: that entry is opened
// again under the name the events give it now.
void FollowedFile::State::sync(Clock::time_point now) {
  drain(now, nullptr);
  std::vector<std::pair<std::uint64_t, std::string>> opened;
  std::vector<std::string> touched;
  for (int round = 0; round < kMostOpeningRounds; ++round) {
    opened.clear();
    openNamed(now, opened);
    if (opened.empty()) return;
    touched.clear();
    if (!drain(now, &touched)) return;
    for (const auto &[serial, name] : opened) {
      if (std::find(touched.begin(), touched.end(), name) == touched.end()) continue;
      for (Entry &entry : files) {
        if (entry.serial == serial && entry.isOpen() && !entry.delivered) settle(entry, now);
      }
    }
  }
}

// An entry opened by a name that events touched right after: the file it
// holds goes to the entry whose name leads to it now. One that no name leads
// to any more (deleted, moved out) is kept: it was at that name when opened.
void FollowedFile::State::settle(Entry &entry, Clock::time_point now) {
  for (Entry &owner : files) {
    if (owner.name.empty() || (&owner != &entry && owner.isOpen())) continue;
    follow::FileIdentity identity;
    std::string reason;
    if (follow::identifyPath(at(owner.name), identity, reason) != Outcome::done) continue;
    if (identity != entry.file.identity) continue;
    if (&owner == &entry) return;
    owner.file = std::move(entry.file);
    owner.unreachableSince.reset();
    entry.file = follow::OpenedFile{};
    if (entry.name.empty() && !entry.unreachableSince) entry.unreachableSince = now;
    return;
  }
}

void FollowedFile::State::openNamed(Clock::time_point now,
                                    std::vector<std::pair<std::uint64_t, std::string>> &opened) {
  for (std::size_t i = 0; i < files.size();) {
    Entry &entry = files[i];
    if (entry.isOpen() || entry.name.empty() || entry.moveCookie != 0) {
      ++i;
      continue;
    }
    follow::OpenedFile file;
    std::string reason;
    const Outcome outcome = follow::openForReading(at(entry.name), file, reason);
    if (outcome == Outcome::failed || (outcome == Outcome::busy && starting)) fail(reason);
    if (outcome == Outcome::busy) {
      ++i;
      continue;
    }
    if (outcome == Outcome::missing) {
      // Gone since the events were read: the next ones say where.
      if (entry.guessed) {
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      if (!entry.unreachableSince) entry.unreachableSince = now;
      ++i;
      continue;
    }
    if (Entry *same = held(file.identity, &entry)) {
      // A file already open: the events and a look at the path, or a
      // rename there and back, both found it.
      if (entry.atPath) same->atPath = true;
      if (!entry.name.empty()) same->name = entry.name;
      files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    entry.file = std::move(file);
    entry.guessed = false;
    entry.unreachableSince.reset();
    opened.emplace_back(entry.serial, entry.name);
    ++i;
  }
}

// A look at the path, for what no event told: every kCheckMilliseconds
// without a watch, now and then with one.
void FollowedFile::State::check(Clock::time_point now) {
  if (useEvents && !watch.watchingDirectory()) watch.watchDirectory(directory);
  follow::FileIdentity identity;
  std::string reason;
  Outcome outcome = follow::identifyPath(path, identity, reason);
  if (outcome == Outcome::failed || (outcome == Outcome::busy && starting)) fail(reason);
  if (outcome == Outcome::busy) return;
  if (outcome == Outcome::missing) {
    leaveNewest(now);
    return;
  }
  if (!files.empty()) {
    const Entry &newest = files.back();
    // One the events named, about to be opened.
    if (newest.atPath && !newest.isOpen() && !newest.name.empty() && !newest.unreachableSince) return;
    if (newest.atPath && newest.isOpen() && newest.file.identity == identity) return;
  }
  follow::OpenedFile file;
  if (Entry *same = held(identity, nullptr)) {
    if (same == &files.back()) same->atPath = true;
    return;
  }
  outcome = follow::openForReading(path, file, reason);
  if (outcome == Outcome::failed || (outcome == Outcome::busy && starting)) fail(reason);
  if (outcome == Outcome::busy) return;
  if (outcome == Outcome::missing) {
    leaveNewest(now);
    return;
  }
  if (Entry *same = held(file.identity, nullptr)) {
    if (same == &files.back()) same->atPath = true;
    return;
  }
  Entry &entry = arrive(now);
  entry.file = std::move(file);
}

Clock::duration FollowedFile::State::checkInterval() const {
  return watch.watchingDirectory() && (files.empty() || growthWatched) ? kWatchedCheck : kCheck;
}

void FollowedFile::State::watchFront() {
  const Entry &front = files.front();
  if (watchedSerial == front.serial) return;
  watchedSerial = front.serial;
  growthWatched = watch.watchFile(front.file.handle);
}

void FollowedFile::State::popFront() {
  if (watchedSerial == files.front().serial) {
    watch.watchFile(follow::FileHandle{});
    watchedSerial = 0;
    growthWatched = false;
  }
  files.pop_front();
}

FollowedFile::Event FollowedFile::State::read(Entry &entry, LineSplitter &lines, Clock::time_point now) {
  std::size_t size = 0;
  char *const room = lines.room(size);
  char check[kCompared];
  const std::size_t checkSize = entry.file.seekable ? entry.comparedSize : 0;
  std::string reason;
  const std::ptrdiff_t n = follow::readAt(entry.file, entry.position, check, checkSize, room, size, reason);
  if (n < 0) fail(reason);
  const auto got = static_cast<std::size_t>(n);
  if (got < checkSize || std::memcmp(check, entry.compared, checkSize) != 0) {
    // Shorter than what was read, or other bytes where they were read: cut
    // short, and perhaps written again past where the reading was.
    entry.position = 0;
    entry.comparedSize = 0;
    entry.delivered = false;
    entry.caughtUp = false;
    return Event::truncated;
  }
  const std::size_t added = got - checkSize;
  if (added == 0) {
    entry.caughtUp = true;
    return Event::none;
  }
  if (entry.file.seekable) entry.remember(room, added);
  entry.position += added;
  entry.delivered = true;
  if (entry.caughtUp) entry.quietSince = std::max(entry.quietSince, now);
  entry.caughtUp = false;
  lines.added(added);
  return Event::data;
}

FollowedFile::Event FollowedFile::State::poll(LineSplitter &lines) {
  const Clock::time_point now = Clock::now();
  if (watch.descriptor() >= 0) sync(now);
  if (now >= nextCheck()) {
    check(now);
    lastCheck = now;
    checkAtOnce = false;
  }
  for (;;) {
    if (files.empty()) return Event::none;
    Entry &front = files.front();
    if (!front.isOpen()) {
      // Deleted, or renamed over, or moved out of the directory before it
      // could be opened: nothing can read it now.
      if (front.unreachableSince && now - *front.unreachableSince >= kCheck) {
        popFront();
        continue;
      }
      return Event::none;
    }
    watchFront();
    const Event event = read(front, lines, now);
    if (event != Event::none) return event;
    // Read to its end. One that has left the path is let go once writers
    // that opened it before could have written their lines.
    if (follow::mustLetGo(front.file)) {
      if (&front == &files.back()) leaveNewest(now);
    } else if (front.atPath || now - front.quietSince < kRetire) {
      return Event::none;
    }
    const bool delivered = front.delivered;
    popFront();
    if (delivered) return Event::replaced;
  }
}

Clock::time_point FollowedFile::State::deadline() const {
  Clock::time_point at = nextCheck();
  if (!files.empty()) {
    const Entry &front = files.front();
    if (!front.isOpen()) {
      if (front.unreachableSince) at = std::min(at, *front.unreachableSince + kCheck);
    } else if (!front.atPath) {
      at = std::min(at, front.quietSince + kRetire);
    }
  }
  return at;
}

// The file opened at the start read on from where an earlier reader
// stopped, when it is the one that reader read: its identity, its first
// bytes and its size say so. The bytes before the position are taken as the
// ones compared at the next read, so that a cut made later is seen; one made
// before (the file now shorter) leaves it read from its start.
void FollowedFile::State::resume(const Resume &from) {
  if (files.size() != 1 || !files.front().isOpen() || !files.front().file.seekable) return;
  Entry &entry = files.front();
  if (entry.file.identity != follow::FileIdentity{from.identity.device, from.identity.index}) return;
  if (from.position < from.head.size()) return;
  std::string reason;
  if (!from.head.empty()) {
    std::string head(from.head.size(), '\0');
    const std::ptrdiff_t n = follow::readAt(entry.file, 0, nullptr, 0, head.data(), head.size(), reason);
    if (n != static_cast<std::ptrdiff_t>(head.size()) || head != from.head) return;
  }
  const auto before = static_cast<std::size_t>(std::min<std::uint64_t>(from.position, kCompared));
  const std::ptrdiff_t n = follow::readAt(entry.file, from.position - before, nullptr, 0, entry.compared, before, reason);
  if (n != static_cast<std::ptrdiff_t>(before)) return;
  entry.comparedSize = before;
  entry.position = from.position;
  // Its bytes up to there reached the earlier reader: when it is done with,
  // the caller is told that what follows is another file's.
  entry.delivered = true;
  resumed = true;
}

FollowedFile::FollowedFile(const std::string &path, Discovery discovery)
    : state_(std::make_unique<State>(path, discovery)) {}

FollowedFile::FollowedFile(const std::string &path, const Resume &resume, Discovery discovery)
    : state_(std::make_unique<State>(path, discovery)) {
  state_->resume(resume);
}

bool FollowedFile::resumed() const { return state_->resumed; }

bool FollowedFile::reading(Identity &identity) const {
  if (state_->files.empty() || !state_->files.front().isOpen()) return false;
  const follow::FileIdentity &file = state_->files.front().file.identity;
  identity = {file.device, file.index};
  return true;
}

FollowedFile::~FollowedFile() = default;

FollowedFile::Event FollowedFile::poll(LineSplitter &lines) { return state_->poll(lines); }

WaitResult waitForNews(std::span<FollowedFile *const> files, int timeoutMs, int output) {
  const Clock::time_point asked =
      timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
  Clock::time_point deadline = asked;
  std::vector<int> descriptors;
  for (const FollowedFile *file : files) {
    const FollowedFile::State &state = *file->state_;
    if (state.watch.descriptor() >= 0) descriptors.push_back(state.watch.descriptor());
    deadline = std::min(deadline, state.deadline());
  }
  switch (follow::waitForDescriptors(descriptors, output, deadline)) {
    case follow::Woken::readable:
      return WaitResult::news;
    case follow::Woken::outputGone:
      return WaitResult::outputGone;
    case follow::Woken::deadline:
      break;
  }
  return deadline < asked ? WaitResult::news : WaitResult::timeout;
}

}  // namespace errorlog::logread
