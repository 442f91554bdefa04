// errorlog tool: dump lines joined to their data headers.
#include "dump_attacher.hpp"

#include <algorithm>

namespace errorlog::tool {

namespace {

// Joins hex dump lines to the data headers they continue while keeping output in line order.
// Headers and later objects wait in queue_, and open_ lists the headers still taking bytes by
// sequence number, oldest first. attach matches a dump line by offset; closing a header completes
// its JSON but emits nothing. drain then emits from the front up to the first open header, so
// closing is followed by a drain.
constexpr std::uint64_t kBytesPerLine = 16;

}  // namespace

void DumpAttacher::closeWaiting(std::uint64_t serial) {
  for (std::size_t i = 0; i < open_.size();) {
    // A header last touched at serial 100 survives serial 356 and closes at 357. close erases the
    // slot, so i then already points at the next header.
    if (serial - entry(open_[i]).lastSerial > kMaxWait) {
      close(i);
    } else {
      ++i;
    }
  }
  drain();
}

void DumpAttacher::closeWriter(std::string_view pid, std::string_view tid) {
  for (std::size_t i = 0; i < open_.size();) {
    const Entry &header = entry(open_[i]);
    if (header.pid == pid && header.tid == tid) {
      close(i);
    } else {
      ++i;
    }
  }
  drain();
}

void DumpAttacher::openHeader(std::uint64_t serial, std::uint64_t line, std::string_view pid, std::string_view tid,
                              std::uint64_t length, std::string json, bool shown) {
  if (open_.size() >= kMaxOpen) close(0);
  Entry header;
  header.json = std::move(json);
  header.shown = shown;
  header.line = line;
  header.pid = pid;
  header.tid = tid;
  header.length = length;
  header.lastSerial = serial;
  // No dump line can follow a zero length, so the header is finished here and never enters open_.
  if (length == 0) {
    finish(header);
    if (queue_.empty()) {
      if (shown) emit_(header.json);
      return;
    }
    if (shown) queue_.push_back(std::move(header));
    return;
  }
  header.open = true;
  // Two hex digits per byte, capped so that a huge logged length reserves about 2 MiB at most.
  header.bytes.reserve(static_cast<std::size_t>(2 * std::min(length, kMaxKept)));
  queue_.push_back(std::move(header));
  open_.push_back(frontSequence_ + queue_.size() - 1);
  drain();
}

DumpAttacher::Fit DumpAttacher::attach(std::uint64_t serial, const LogLine &dump,
                                       std::vector<std::uint64_t> &candidates) {
  candidates.clear();
  std::size_t fitting = open_.size();
  for (std::size_t i = 0; i < open_.size(); ++i) {
    const Entry &header = entry(open_[i]);
    // A length of 40 expects lines of 16, 16 and 8 bytes; the last starts at 32 and ends at 39.
    const std::uint64_t expected = std::min(kBytesPerLine, header.length - header.next);
    if (dump.first == header.next && dump.count == expected && std::uint64_t{dump.last} == dump.first + expected - 1) {
      fitting = i;
      candidates.push_back(header.line);
    }
  }
  if (candidates.empty()) return Fit::none;
  if (candidates.size() > 1) {
    // No candidate advances, since the bytes' owner is unknown. The end offset needs no second
    // check: equal start and count imply it.
    for (std::uint64_t sequence : open_) {
      Entry &header = entry(sequence);
      const std::uint64_t expected = std::min(kBytesPerLine, header.length - header.next);
      if (dump.first == header.next && dump.count == expected) header.ambiguous = true;
    }
    return Fit::ambiguous;
  }
  candidates.clear();
  Entry &header = entry(open_[fitting]);
  if (header.next < kMaxKept) {
    char digits[2 * kBytesPerLine];
    char *to = digits;
    // Each byte takes three characters, the first of which is skipped.
    for (std::size_t i = 0; i < dump.bytes.size(); i += 3, to += 2) {
      to[0] = dump.bytes[i + 1];
      to[1] = dump.bytes[i + 2];
    }
    header.bytes.append(digits, static_cast<std::size_t>(to - digits));
  }
  // Advances even when the bytes were not kept, so later lines still match by offset.
  header.next += dump.count;
  header.lastSerial = serial;
  if (header.next == header.length) {
    close(fitting);
    drain();
  }
  return Fit::attached;
}

void DumpAttacher::object(std::string_view json) {
  if (queue_.empty()) {
    emit_(json);
    return;
  }
  Entry waiting;
  waiting.json = json;
  queue_.push_back(std::move(waiting));
  // Held back too long behind a header: the header yields.
  if (queue_.size() > kMaxHeld) {
    const std::uint64_t oldest = open_.empty() ? 0 : open_.front();
    // Only a header at the very front blocks the queue, so that one is closed early.
    if (!open_.empty() && oldest == frontSequence_) close(0);
    drain();
  }
}

void DumpAttacher::closeAll() {
  while (!open_.empty()) close(0);
  drain();
}

void DumpAttacher::close(std::size_t openIndex) {
  Entry &header = entry(open_[openIndex]);
  header.open = false;
  finish(header);
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(openIndex));
}

void DumpAttacher::finish(Entry &header) {
  std::string &json = header.json;
  json += ",\"bytes\":\"";
  json += header.bytes;
  json += '"';
  if (header.next < header.length) json += ",\"truncated\":true";
  if (header.ambiguous) json += ",\"ambiguous\":true";
  if (header.next > kMaxKept) json += ",\"bytesCut\":true";
  json += "}\n";
  // Swapping frees the buffer, which clear() need not do; a finished entry may still wait in the
  // queue.
  std::string().swap(header.bytes);
}

void DumpAttacher::drain() {
  while (!queue_.empty() && !queue_.front().open) {
    if (queue_.front().shown) emit_(queue_.front().json);
    queue_.pop_front();
    // Counts removed entries, so the sequence numbers in open_ stay valid as the front moves.
    ++frontSequence_;
  }
}

}  // namespace errorlog::tool
