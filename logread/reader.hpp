// logread: the lines of one log input turned into records: each line read
// by the line grammar, torn lines split where a message line was glued on,
// dump lines joined to their data headers, and the filters applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "dump_attacher.hpp"
#include "filters.hpp"
#include "line_grammar.hpp"
#include "line_splitter.hpp"
#include "record.hpp"

namespace errorlog::logread {

// One input's lines turned into records: its line numbers, its open dumps,
// and the problems (unparsed, cut and torn lines) found in it.
//
// Give it every line of the input in order, then closeDumps() at its end.
// Records leave in the order of their lines: a data header's once its dump
// is whole or closed, and the records after it wait for it.
class Reader {
 public:
  // Told of each line once the reader has read it: whether to stop there.
  class LineWatch {
   public:
    virtual bool stopAfter(std::uint64_t line) = 0;

   protected:
    ~LineWatch() = default;
  };

  // file is the name the records carry, empty for none. offsetsKnown says
  // the lines' offsets are the file's own, which finds torn lines cut where
  // the kernel cuts a write short (a killed writer, a full file system, a
  // file-size limit). filters and out must outlive the reader.
  Reader(const Filters &filters, std::string file, bool offsetsKnown, Sink &out);

  // Every whole line splitter holds now, in order, read in a loop of the
  // reader's own, so that a line costs no call of its own.
  void lines(LineSplitter &splitter);
  // lines(), telling watch of each line, until it says to stop: returns
  // the number of the line it stopped after, the lines after it left in
  // splitter; 0 when every line was read.
  std::uint64_t lines(LineSplitter &splitter, LineWatch &watch);
  // One line, such as the last one, which has no line feed
  // (LineSplitter::rest()).
  void line(const SourceLine &source);
  // The host the records name from now on (empty: none); it must outlive
  // the reader.
  void setHost(std::string_view host) { host_ = host; }
  // Line numbers start again: the followed path names a new file.
  void restart() { line_ = 0; }
  // Forgets every line given so far, putting out nothing: as a new reader,
  // its room kept.
  void reset();
  // The next line is line + 1 of the input: a reader given a part of a
  // file that starts at a line, after line lines.
  void startAfter(std::uint64_t line) { line_ = serial_ = line; }
  // Whether the reader holds nothing of the lines given so far: no dump
  // open or given up on, no record waiting, no line whose end is yet to
  // come. A new reader, started after the same line, would then read the
  // lines that follow exactly as this one does.
  bool settled() const { return dumps_.idle() && !systemTextLineEnd_; }
  // For a reader that reads on into a part of the file another reader
  // reads from its start (startAfter): the lines so far are those the
  // other never saw. sameAsFromMark() then says whether the other, having
  // read the lines since, holds exactly what this one holds, provided it
  // gave up on nothing (givenUp() is still 0): from there on the two read
  // alike, whatever records either has put out so far.
  void markFrom() {
    dumps_.markFrom(line_);
    cleanMark_ = !systemTextLineEnd_;
  }
  bool sameAsFromMark() const { return cleanMark_ && dumps_.sameAsFromMark(); }
  // How often a limit of the dump attacher made it give up on a header or
  // a line.
  std::uint64_t givenUp() const { return dumps_.givenUp(); }
  // Nothing more may come for the open dumps: their records go out.
  void closeDumps() { dumps_.closeAll(); }
  bool hasOpenDumps() const { return dumps_.hasOpen(); }
  // About the bytes its open dumps and waiting records take
  // (DumpAttacher::roomBytes).
  std::size_t dumpRoomBytes() const { return dumps_.roomBytes(); }
  // Lines that were not the library's whole lines, shown or filtered out.
  std::uint64_t problems() const { return problems_; }

 private:
  // A line's work, inlined into line() and into lines()' loop (defined,
  // and used, in reader.cpp alone).
  inline void read(const SourceLine &source);
  // The record of a line, its common fields set, in one of the records
  // below: each kind of line sets the same fields every time, so a record
  // is not made anew (and zeroed) for each line.
  Record &start(Record &record, Kind kind, std::uint64_t offset) const;
  void unparsed(Kind kind, std::string_view raw, std::uint64_t offset, bool cut);
  void dump(const LogLine &parsed, std::uint64_t offset);
  void message(const LogLine &parsed, std::uint64_t offset);

  const Filters &filters_;
  std::string file_;
  std::string_view host_;
  bool offsetsKnown_;
  DumpAttacher dumps_;
  LogLine parsed_;
  std::uint64_t line_ = 0;
  std::uint64_t serial_ = 0;
  std::uint64_t problems_ = 0;
  bool systemTextLineEnd_ = false;
  bool cleanMark_ = false;  // no line end of a system text was to come at the mark
  std::uint8_t dumpBytes_[16] = {};
  Record messageRecord_;
  Record dumpRecord_;
  Record otherRecord_;  // unparsed and torn lines
};

}  // namespace errorlog::logread
