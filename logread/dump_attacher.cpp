// logread: dump lines joined to their data headers.
#include "dump_attacher.hpp"

#include <algorithm>
#include <cstring>

namespace errorlog::logread {

namespace {

constexpr std::uint64_t kBytesPerLine = 16;
constexpr std::string_view kBytesKey = ",\"bytes\":\"";
// The closing quote, the marks finish may add and the end of the object.
constexpr std::size_t kMarksRoom = 64;

}  // namespace

// These two run before every line while a header is open, mostly to close
// nothing: with none closed the front is still open, and there is nothing
// to drain.
void DumpAttacher::closeWaiting(std::uint64_t serial) {
  bool closed = false;
  for (std::size_t i = 0; i < open_.size();) {
    if (serial - open_[i]->lastSerial > kMaxWait) {
      close(i);
      closed = true;
    } else {
      ++i;
    }
  }
  if (closed) drain();
}

void DumpAttacher::closeWriter(std::string_view pid, std::string_view tid) {
  bool closed = false;
  for (std::size_t i = 0; i < open_.size();) {
    const Entry &header = *open_[i];
    if (header.pid == pid && header.tid == tid) {
      close(i);
      closed = true;
    } else {
      ++i;
    }
  }
  if (closed) drain();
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
  if (length == 0) {
    header.json += kBytesKey;
    finish(header);
    if (queue_.empty()) {
      if (shown) emit_(header.json);
      return;
    }
    if (shown) queue_.push_back(std::move(header));
    return;
  }
  header.open = true;
  // The dump's hex digits go straight after the object's start, with room
  // for all of them and the marks.
  header.json.reserve(header.json.size() + kBytesKey.size() + static_cast<std::size_t>(2 * std::min(length, kMaxKept)) +
                      kMarksRoom);
  header.json += kBytesKey;
  queue_.push_back(std::move(header));
  open_.push_back(&queue_.back());
  drain();
}

DumpAttacher::Fit DumpAttacher::attach(std::uint64_t serial, const LogLine &dump,
                                       std::vector<std::uint64_t> &candidates) {
  candidates.clear();
  // Mostly one header is open, or one fits: the list of candidates is made
  // only when a second one does.
  std::size_t fitting = open_.size();
  std::size_t fits = 0;
  for (std::size_t i = 0; i < open_.size(); ++i) {
    const Entry &header = *open_[i];
    const std::uint64_t expected = std::min(kBytesPerLine, header.length - header.next);
    if (dump.first == header.next && dump.count == expected && std::uint64_t{dump.last} == dump.first + expected - 1) {
      if (fits++ == 0) fitting = i;
    }
  }
  if (fits == 0) return Fit::none;
  if (fits > 1) {
    for (Entry *open : open_) {
      Entry &header = *open;
      const std::uint64_t expected = std::min(kBytesPerLine, header.length - header.next);
      if (dump.first == header.next && dump.count == expected) {
        if (std::uint64_t{dump.last} == dump.first + expected - 1) candidates.push_back(header.line);
        header.ambiguous = true;
      }
    }
    return Fit::ambiguous;
  }
  Entry &header = *open_[fitting];
  if (header.next < kMaxKept) {
    // " hh hh hh" to "hhhhhh", a pair at a time; a whole line's sixteen
    // in one run without a loop.
    char digits[2 * kBytesPerLine];
    const char *from = dump.bytes.data() + 1;
    if (dump.count == kBytesPerLine) {
      for (std::size_t i = 0; i < kBytesPerLine; ++i) std::memcpy(digits + 2 * i, from + 3 * i, 2);
    } else {
      for (std::size_t i = 0; i < dump.count; ++i) std::memcpy(digits + 2 * i, from + 3 * i, 2);
    }
    char *const to = digits + 2 * dump.count;
    header.json.append(digits, static_cast<std::size_t>(to - digits));
  }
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
    if (!open_.empty() && open_.front() == &queue_.front()) close(0);
    drain();
  }
}

void DumpAttacher::closeAll() {
  while (!open_.empty()) close(0);
  drain();
}

void DumpAttacher::close(std::size_t openIndex) {
  Entry &header = *open_[openIndex];
  header.open = false;
  finish(header);
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(openIndex));
}

void DumpAttacher::finish(Entry &header) {
  std::string &json = header.json;
  json += '"';
  if (header.next < header.length) json += ",\"truncated\":true";
  if (header.ambiguous) json += ",\"ambiguous\":true";
  if (header.next > kMaxKept) json += ",\"bytesCut\":true";
  json += "}\n";
  // A short dump leaves most of the room made for its digits, which must
  // not stay taken while the object waits behind an open header.
  if (header.next < header.length) json.shrink_to_fit();
}

void DumpAttacher::drain() {
  while (!queue_.empty() && !queue_.front().open) {
    if (queue_.front().shown) emit_(queue_.front().json);
    queue_.pop_front();
  }
}

}  // namespace errorlog::logread
