// errorlog tool: the dump lines of a log file joined to their data headers
// by offset continuity, and the objects of its lines put out in the order
// of the lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "log_grammar.hpp"

namespace errorlog::tool {

// Dump lines carry no writer: a header of length N expects a line at offset
// 0, then each at the last one's end + 1, of min(16, bytes left) bytes, until
// N bytes are in. A dump line goes to the one open header it continues; when
// several or none fit, it is left unattached and the caller reports it. An
// open header is closed (marked truncated when short of its length) when
// its writer logs another line, when it waited kMaxWait lines for its next
// dump line, when kMaxOpen others are open, when it would hold more than
// kMaxHeld later objects back, or by closeAll at the end of the input.
//
// Objects leave in the order of their lines: a data object at the place of
// its header, so the lines that follow an open header wait for it.
class DumpAttacher {
 public:
  static constexpr std::uint64_t kMaxWait = 256;
  static constexpr std::size_t kMaxOpen = 16;
  static constexpr std::size_t kMaxHeld = 10000;
  // Bytes kept of one dump; past them the object is marked bytesCut.
  static constexpr std::uint64_t kMaxKept = 1 << 20;

  using Emit = std::function<void(std::string_view)>;
  explicit DumpAttacher(Emit emit) : emit_(std::move(emit)) {}

  // Lines are counted by serial, which only grows (a followed file's line
  // numbers start again after rotation, its dumps may go on across it);
  // line is the number the objects show.

  // Before each line: closes headers that waited too long.
  void startLine(std::uint64_t serial) {
    if (!open_.empty()) closeWaiting(serial);
  }

  // A message line of the writer pid:tid, before its object: a dump of that
  // writer can grow no more.
  void writerLogged(std::string_view pid, std::string_view tid) {
    if (!open_.empty()) closeWriter(pid, tid);
  }

  // A data header. json is its object so far, without the closing brace;
  // shown false keeps it for the dump lines alone (a filter left it out).
  void openHeader(std::uint64_t serial, std::uint64_t line, std::string_view pid, std::string_view tid, std::uint64_t length,
                  std::string json, bool shown);

  enum class Fit { attached, none, ambiguous };
  // A dump line: attached, or why not; for ambiguous, the lines of the
  // headers it fits are in candidates, and each is marked ambiguous.
  Fit attach(std::uint64_t serial, const LogLine &dump, std::vector<std::uint64_t> &candidates);

  // The object of any other line, put out in its place.
  void object(std::string_view json);
  // Whether an object given now would wait: when not, the caller may put it
  // out itself, which saves its copy.
  bool holding() const { return !queue_.empty(); }

  // Closes every open header and puts out all that waited.
  void closeAll();

  bool hasOpen() const { return !open_.empty(); }

 private:
  struct Entry {
    // An open header's object so far ends in its dump's hex digits.
    std::string json;
    bool open = false;
    bool shown = true;
    // An open header's state.
    std::uint64_t line = 0;
    std::string pid, tid;
    std::uint64_t length = 0;
    std::uint64_t next = 0;      // the offset its next dump line starts at
    std::uint64_t lastSerial = 0;  // the header's or its last dump line's
    bool ambiguous = false;
  };

  // Nothing waits unless a header is open: queue_ is empty or its front is
  // open, so with no header open the calls above have nothing to do.
  void closeWaiting(std::uint64_t serial);
  void closeWriter(std::string_view pid, std::string_view tid);
  void close(std::size_t openIndex);
  void finish(Entry &header);
  void drain();

  Emit emit_;
  std::deque<Entry> queue_;
  // The open headers, oldest first. A deque's elements stay where they are
  // while others come and go at its ends, and an open header leaves only
  // once closed: a pointer to one is safe, and costs less than an index.
  std::vector<Entry *> open_;
};

}  // namespace errorlog::tool
