// logread: the dump lines of a log file joined to their data headers, and
// the records of its lines put out in the order of the lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "record.hpp"

namespace errorlog::logread {

// Dump lines carry no writer: a header of length N expects a line at offset
// 0, then each at the last one's end + 1, of min(16, bytes left) bytes,
// until N bytes are in. When several writers dump at once, a line may fit
// several open headers. The attacher keeps every assignment of lines to
// headers that is consistent with the headers' offsets and line lengths; a
// line goes to a header when it is that header's in every one of them, and
// a line whose owner stays undecidable is left out, its bytes marked as an
// undecided range in each candidate header's record and the line itself put
// out as a dump record (reason ambiguous). No byte goes to a header that
// might not own it.
//
// An open header is closed (marked truncated when it may be short of its
// length) when its writer logs another line, when its length is in, or by
// closeAll at the end of the input. It is given up on, its record put out
// as it stands, when it waited kMaxWait lines for its next dump line, when
// kMaxOpen others are open, or when what waits in the queue passes kMaxHeld
// records or kMaxHeldBytes (the waiting records and the dumps kept so far,
// together); a header given up on still takes the lines that may be its,
// in every assignment, so that none goes to another header (see
// dump_worlds.hpp), and they are put out as dump lines.
//
// Records leave in the order of their lines: a data record at the place of
// its header, so the lines that follow an open header wait for it. Those
// are copied, all but their file, which must outlive the attacher (the
// reader's name of its input does): views into the reader's line hold only
// during the call.
class DumpAttacher {
 public:
  static constexpr std::uint64_t kMaxWait = 256;
  static constexpr std::size_t kMaxOpen = 16;
  static constexpr std::size_t kMaxHeld = 10000;
  static constexpr std::size_t kMaxHeldBytes = 16 << 20;

  explicit DumpAttacher(Sink &out);
  ~DumpAttacher();
  DumpAttacher(const DumpAttacher &) = delete;
  DumpAttacher &operator=(const DumpAttacher &) = delete;

  // Lines are counted by serial, which only grows (a followed file's line
  // numbers start again after rotation, its dumps may go on across it); a
  // record's line is the number it shows.

  // Before each line: closes headers that waited too long.
  void startLine(std::uint64_t serial) {
    if (open_ != 0 && serial > waitedUntil_) closeWaiting(serial);
  }

  // A message line of the writer pid:tid, before its record: a dump of that
  // writer can grow no more.
  void writerLogged(std::string_view pid, std::string_view tid) {
    if (open_ != 0) closeWriter(pid, tid);
  }

  // The record of any line but a data header or a dump line: out now, or
  // once the records before it have gone.
  void record(const Record &record) {
    if (holding_) {
      hold(record);
    } else {
      out_.record(record);
    }
  }
  // Whether a record given now would wait: when not, the caller may give it
  // to the sink itself.
  bool holding() const { return holding_; }

  // A data header (kind data, lengthValue set). shown false keeps it for
  // its dump lines alone: a filter left it out.
  void header(std::uint64_t serial, const Record &data, bool shown);

  // A dump line (kind dump, first, last and bytes set). shown false: should
  // it be left out of every header, its record is not put out. A line no
  // header takes goes out as given (its reason as it came, noHeader).
  void dumpLine(std::uint64_t serial, const Record &dump, bool shown);

  // Closes every open header, settles every line still undecided and puts
  // out all that waited.
  void closeAll();
  // Forgets every header and record, putting nothing out: as a new
  // attacher, its room kept, so that one reused costs no allocations.
  void reset();

  // A reader of a file's part that starts after some line, beside one
  // that read on into it from before: markFrom(line) tells this attacher,
  // the one from before, that the lines up to line are those the other
  // never saw. sameAsFromMark() then says whether the other, given the
  // lines since, holds exactly what this one holds: nothing held came from
  // before the mark or from a line after it that might have been an
  // earlier header's, no line might have been both an earlier header's and
  // a later one's, and no limit made this one give up on a header or a
  // line since. (Whether the other gave up is the caller's to know:
  // givenUp().)
  void markFrom(std::uint64_t line);
  bool sameAsFromMark() const;
  // How often a limit has made the attacher give up on a header or a line;
  // read after every line by a reader of a chunk, so kept here.
  std::uint64_t givenUp() const { return givenUp_; }

  // About the bytes it holds: the queue's room, the waiting records and
  // the reckoning of the open dumps. A loop over its groups of headers.
  std::size_t roomBytes() const;

  // Whether a header waits for lines (one given up on does not).
  bool hasOpen() const { return live_ != 0; }
  // Whether nothing is open, given up on or waiting: the attacher would
  // treat what comes next as a new one would.
  bool idle() const { return open_ == 0 && !holding_; }

 private:
  struct Impl;
  // The work of the calls above when a header is open; without one they
  // cost a test each, since a log is mostly lines no header waits for.
  void closeWaiting(std::uint64_t serial);
  void closeWriter(std::string_view pid, std::string_view tid);
  void hold(const Record &record);
  // The fields below, read again from impl_ after a call that changes it.
  void sync();

  std::unique_ptr<Impl> impl_;
  Sink &out_;
  std::size_t open_ = 0;         // headers that take lines, ghosts too
  std::size_t live_ = 0;         // of them, those whose records wait for lines
  std::uint64_t waitedUntil_ = 0;  // no header has waited too long before this serial
  bool holding_ = false;         // records wait in the queue
  std::uint64_t givenUp_ = 0;     // every give-up comes in a call that ends in sync()
};

}  // namespace errorlog::logread
