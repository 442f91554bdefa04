// logread: dump lines joined to their data headers.
#include "dump_attacher.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "line_format.hpp"
#include "stored_record.hpp"

namespace errorlog::logread {

namespace {

constexpr std::uint64_t kBytesPerLine = line_format::kBytesPerDumpLine;

}  // namespace

struct DumpAttacher::Impl {
  // A place in the queue of records in the order of their lines.
  struct Slot {
    StoredRecord record;
    std::size_t held = 0;  // what it counts against kMaxHeldBytes
    bool ready = false;
    bool shown = true;
  };

  struct Header {
    std::uint64_t seq = 0;  // its slot
    bool shown = true;
    std::uint64_t line = 0;
    std::string pid, tid;
    std::uint64_t length = 0;
    std::uint64_t next = 0;        // the offset its next dump line starts at
    std::uint64_t lastSerial = 0;  // the header's or its last dump line's
    bool ambiguous = false;
  };

  explicit Impl(Sink &sink) : out(sink) { ring.resize(16); }

  Slot &slot(std::uint64_t seq) { return ring[seq & (ring.size() - 1)]; }

  Slot &push() {
    if (tail - head == ring.size()) grow();
    Slot &added = slot(tail++);
    added.ready = false;
    added.shown = true;
    added.held = 0;
    return added;
  }

  void grow() {
    std::vector<Slot> bigger(ring.size() * 2);
    for (std::uint64_t seq = head; seq < tail; ++seq) bigger[seq & (bigger.size() - 1)] = std::move(slot(seq));
    ring.swap(bigger);
  }

  void hold(const Record &record) {
    Slot &added = push();
    added.record.store(record);
    added.held = added.record.heldBytes();
    added.ready = true;
    held += added.held;
    yieldToHeld();
  }

  // Held back too long behind a header: the header yields.
  void yieldToHeld() {
    while (tail - head > 1 && (tail - head - 1 > kMaxHeld || held > kMaxHeldBytes)) {
      const auto front = std::find_if(open.begin(), open.end(), [&](const Header &h) { return h.seq == head; });
      if (front == open.end()) break;
      close(static_cast<std::size_t>(front - open.begin()));
    }
  }

  void close(std::size_t index) {
    Header &header = open[index];
    Slot &s = slot(header.seq);
    Record &fields = s.record.fields();
    fields.truncated = header.next < header.length;
    fields.ambiguous = header.ambiguous;
    fields.bytesCut = header.next > kMaxKeptBytes;
    s.ready = true;
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(index));
    drain();
  }

  void drain() {
    while (head < tail && slot(head).ready) {
      Slot &front = slot(head);
      if (front.shown) out.record(front.record.view());
      held -= front.held;
      front.record.clear();
      ++head;
    }
  }

  void header(std::uint64_t serial, const Record &data, bool shown) {
    if (open.size() >= kMaxOpen) close(0);
    Slot &s = push();
    s.record.store(data);
    s.shown = shown;
    Header added;
    added.seq = tail - 1;
    added.shown = shown;
    added.line = data.line;
    added.pid = data.pid;
    added.tid = data.tid;
    added.length = data.lengthValue;
    added.lastSerial = serial;
    open.push_back(std::move(added));
    if (data.lengthValue == 0) close(open.size() - 1);
  }

  static std::uint64_t expected(const Header &header) { return std::min(kBytesPerLine, header.length - header.next); }

  static bool fits(const Header &header, const Record &dump) {
    const std::uint64_t count = expected(header);
    return dump.first == header.next && dump.bytes.size() == count && std::uint64_t{dump.last} == dump.first + count - 1;
  }

  void dumpLine(std::uint64_t serial, const Record &dump, bool shown) {
    std::size_t fitting = open.size();
    std::size_t fitCount = 0;
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (fits(open[i], dump) && fitCount++ == 0) fitting = i;
    }
    if (fitCount == 1) {
      attach(fitting, serial, dump);
      return;
    }
    if (!shown) {
      for (Header &header : open) header.ambiguous = header.ambiguous || (fitCount > 1 && fits(header, dump));
      return;
    }
    Record unattached = dump;
    unattached.reason = fitCount == 0 ? DumpReason::noHeader : DumpReason::ambiguous;
    candidates.clear();
    for (Header &header : open) {
      if (fitCount > 1 && fits(header, dump)) {
        candidates.push_back(header.line);
        header.ambiguous = true;
      }
    }
    unattached.headers = candidates;
    if (tail == head) {
      out.record(unattached);
    } else {
      hold(unattached);
    }
  }

  void attach(std::size_t index, std::uint64_t serial, const Record &dump) {
    Header &header = open[index];
    if (header.shown && header.next < kMaxKeptBytes) {
      std::vector<std::uint8_t> &bytes = slot(header.seq).record.bytes();
      const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(dump.bytes.size(), kMaxKeptBytes - header.next));
      bytes.insert(bytes.end(), dump.bytes.begin(), dump.bytes.begin() + static_cast<std::ptrdiff_t>(room));
    }
    header.next += dump.bytes.size();
    header.lastSerial = serial;
    if (header.next == header.length) close(index);
  }

  void closeWaiting(std::uint64_t serial) {
    for (std::size_t i = 0; i < open.size();) {
      if (serial - open[i].lastSerial > kMaxWait) {
        close(i);
      } else {
        ++i;
      }
    }
  }

  void closeWriter(std::string_view pid, std::string_view tid) {
    for (std::size_t i = 0; i < open.size();) {
      if (open[i].pid == pid && open[i].tid == tid) {
        close(i);
      } else {
        ++i;
      }
    }
  }

  void closeAll() {
    while (!open.empty()) close(0);
    drain();
  }

  Sink &out;
  std::vector<Slot> ring;  // a power of two long
  std::uint64_t head = 0;  // the first slot waiting
  std::uint64_t tail = 0;  // one past the last
  std::size_t held = 0;    // bytes the waiting records hold
  std::vector<Header> open;  // oldest first
  std::vector<std::uint64_t> candidates;
};

DumpAttacher::DumpAttacher(Sink &out) : impl_(std::make_unique<Impl>(out)), out_(out) {}

DumpAttacher::~DumpAttacher() = default;

void DumpAttacher::sync() {
  open_ = impl_->open.size();
  holding_ = impl_->tail != impl_->head;
}

void DumpAttacher::closeWaiting(std::uint64_t serial) {
  impl_->closeWaiting(serial);
  sync();
}

void DumpAttacher::closeWriter(std::string_view pid, std::string_view tid) {
  impl_->closeWriter(pid, tid);
  sync();
}

void DumpAttacher::hold(const Record &record) {
  impl_->hold(record);
  sync();
}

void DumpAttacher::header(std::uint64_t serial, const Record &data, bool shown) {
  impl_->header(serial, data, shown);
  sync();
}

void DumpAttacher::dumpLine(std::uint64_t serial, const Record &dump, bool shown) {
  impl_->dumpLine(serial, dump, shown);
  sync();
}

void DumpAttacher::closeAll() {
  impl_->closeAll();
  sync();
}

}  // namespace errorlog::logread
