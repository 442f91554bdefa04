// errorlog ship: one followed path read into keyed records.
#include "shipped_path.hpp"

#include <cerrno>
#include <cstring>

#include "report.hpp"
#include "rotated_file.hpp"
#include "system.hpp"

namespace errorlog::tool::ship {

ShippedPath::ShippedPath(const PathState &stored, const std::string &host, JsonLine &batch, bool waitForLate)
    : path_(stored.path),
      host_(host),
      batch_(batch),
      waitForLate_(waitForLate),
      records_(batch),
      // The file's own offsets: torn lines are found where the kernel cuts
      // a killed writer's write, as parse finds them.
      reader_(filters_, path_, true, records_) {
  key_.host = host_;
  records_.setKey(&key_);
  if (!stored.known) {
    followed_ = std::make_unique<logread::FollowedFile>(path_);
    beginNext();
    return;
  }
  followed_ = std::make_unique<logread::FollowedFile>(
      path_, logread::FollowedFile::Resume{stored.identity, stored.head, stored.position});
  if (followed_->resumed()) {
    begin(stored);
    return;
  }
  // Rotated while no one shipped it: that file is read on first, then the
  // one at the path (held open from here on) from its start.
  if (const auto rotated = findRotated(path_, stored.identity, stored.head)) {
    drainFd_ = openForReading(*rotated);
    if (drainFd_ >= 0) {
      drainName_ = *rotated;
      drainPosition_ = stored.position;
      drainQuietSince_ = std::chrono::steady_clock::now();
      begin(stored);
      return;
    }
  }
  notice_ = "the file shipped last from " + shown(path_) + " is no longer there, nor rotated beside it uncompressed: its lines after offset " +
            std::to_string(stored.position) +
            " are not shipped, nor those of any file rotated after it (the sender was away across more than one rotation)";
  beginNext();
}

void ShippedPath::begin(const PathState &from) {
  reading_ = from;
  reading_.path = path_;
  fileId_ = from.known && !from.head.empty() ? fileIdOf(from.identity, from.head) : std::string();
  key_.fileId = fileId_;
  key_.lineBase = from.line;
  linesFed_ = 0;
  lastEnd_.reset();
  lines_.reset(from.position);
  resume_ = from;
  resume_.path = path_;
}

// The next file at the path, from its start; which one it is is known once
// its first bytes come.
void ShippedPath::beginNext() {
  PathState next;
  next.path = path_;
  begin(next);
}

void ShippedPath::markAt(std::uint64_t position) {
  resume_ = reading_;
  resume_.position = position;
  resume_.line = key_.lineBase + linesFed_;
  // At a file's start nothing of it tells it apart yet but its identity.
  if (position == 0) resume_.head.clear();
}

void ShippedPath::feed(const logread::SourceLine &line, bool ended) {
  if (line.offset == 0 && reading_.head.empty()) {
    reading_.head = headOf(line, ended);
    fileId_ = fileIdOf(reading_.identity, reading_.head);
    key_.fileId = fileId_;
  }
  if (holdsNothing()) markAt(line.offset);
  reader_.line(line);
  ++linesFed_;
  lastEnd_.reset();
  if (ended && !line.cut) lastEnd_ = line.offset + line.text.size() + (line.text.data()[line.text.size()] == '\r' ? 2 : 1);
}

void ShippedPath::feedLines() {
  logread::SourceLine line;
  while (lines_.next(line)) feed(line, true);
  if (lastEnd_ && holdsNothing()) markAt(*lastEnd_);
}

void ShippedPath::closeDumps() {
  reader_.closeDumps();
  // Nothing is held back any more.
  if (lastEnd_) markAt(*lastEnd_);
}

// The file read so far is done with: its last line, should it have no line
// end, and its open dumps go out, for the next lines are another file's.
void ShippedPath::endOfFile() {
  logread::SourceLine line;
  if (lines_.rest(line)) feed(line, false);
  reader_.closeDumps();
  reader_.restart();
  beginNext();
}

bool ShippedPath::drain(std::size_t limit) {
  using Clock = std::chrono::steady_clock;
  bool any = false;
  for (;;) {
    if (batch_.kept().size() >= limit) return true;
    std::size_t size = 0;
    char *room = lines_.room(size);
    const long n = readAt(drainFd_, room, size, drainPosition_);
    if (n < 0) throw inputError("cannot read " + shown(drainName_) + ": " + std::strerror(errno));
    if (n > 0) {
      lines_.added(static_cast<std::size_t>(n));
      drainPosition_ += static_cast<std::uint64_t>(n);
      drainQuietSince_ = Clock::now();
      feedLines();
      any = true;
      continue;
    }
    if (waitForLate_ && Clock::now() - drainQuietSince_ < kLateLines) return any;
    closeDescriptor(drainFd_);
    drainFd_ = -1;
    endOfFile();
    return true;
  }
}

bool ShippedPath::read(std::size_t limit) {
  bool any = false;
  if (drainFd_ >= 0) {
    any = drain(limit);
    if (drainFd_ >= 0) return any;
  }
  using Event = logread::FollowedFile::Event;
  for (;;) {
    if (batch_.kept().size() >= limit) return true;
    const Event event = followed_->poll(lines_);
    if (event == Event::none) return any;
    any = true;
    if (event == Event::data) {
      // Until its first line is read, the file is the one the follower
      // reads now.
      if (reading_.head.empty() && reading_.position == 0 && linesFed_ == 0) {
        logread::FollowedFile::Identity identity;
        if (followed_->reading(identity)) {
          reading_.known = true;
          reading_.identity = identity;
          if (!lastEnd_) markAt(0);
        }
      }
      feedLines();
      continue;
    }
    // Replaced or truncated: what follows is another file's, or this one's
    // again from its start.
    endOfFile();
  }
}

}  // namespace errorlog::tool::ship
